#pragma once
// Live data and what rides on it: Start and Stop, the correction window and
// the live correction the unit works with, the requests of the live tick
// (autocorrection commits, smoothing, window moves), the descending
// characteristic and the pedal calibration, which records the pedal's travel.
#include <functional>

#include <QObject>

#include "link/Broadcaster.h"

struct WindowParts;

class LiveDataControl : public QObject, public Subscriber {
    Q_OBJECT
public:
    LiveDataControl(WindowParts &parts, QObject *parent);

    void handleMessage(Message &message) override;

    // After Start or Stop: the port bar's word for the link follows.
    std::function<void()> linkStateChanged;

    void start();
    void stop();
    // Stop as the Read command runs it: a port must be chosen.
    void stopCommand();
    // Stops live data if it runs and waits for the reader to let go of the port.
    void endLiveData();
    // What the unit gets of the correction window model: the window command
    // with every move, the live correction with every change.
    void bindCorrectionWindow();
    // The correction to the target chosen (table, IAT or ECT): one edit.
    void applyCorrection();
    void clearCorrectionWindow();
    // "F9": the table, the comparison and the log follow its button.
    void followDescending();
    void calibratePedal();
    // The dashboard chart's background, which tells the autotuning state.
    void setDashboardColour(int colour);

private:
    // Autocorrection off (correction 0 to the unit) and the MAF limit locked,
    // as every stop of live data does first. quiet: a failed send is not reported.
    void releaseAutocorrection(bool quiet);
    void sendLiveCorrection(int value);
    void handleAutocorrectionRequest(const MsgAutocorrection &request);
    void handleSmoothingRequest(const MsgSmoothing &request);
    void handleCorrectionWindowRequest(const MsgCorrectionWindow &request);

    WindowParts &parts_;
    bool quietCorrection_ = false;
    // The live correction the unit was last sent.
    int unitCorrection_ = 0;
};
