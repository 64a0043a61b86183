/*
 * Turns a ProgramState into the fixed byte layout of the state file and back, and loads and saves
 * that file. encode writes the four single bytes, then each word high byte first. decode reads
 * only as many fields as fieldsIn finds whole in the bytes and leaves the rest at their current
 * values. load passes decode at most kSize bytes and reports the file's length. ProgramStateReader
 * then checks each held field against a range and counts refusals, which findings turns into text
 * for the user.
 */
#include "ui/ProgramState.h"

#include <QAbstractSlider>
#include <QFile>
#include <QFileInfo>

#include "link/MessageSink.h"
#include "table/SafeFile.h"

QByteArray ProgramState::encode() const
{
    QByteArray b(kSize, '\0');
    // Masking keeps the low byte, so a language of -1 is written as 255, which decode reads back
    // as -1.
    b[0] = char(language & 0xFF);
    b[1] = char(o2ShowVafr & 0xFF);
    b[2] = char(descending & 0xFF);
    b[3] = char(tpsShowRaw & 0xFF);
    for (int k = 0; k < kWords; ++k) {
        const int v = words[size_t(k)];
        // Each word takes two bytes, high byte first; for example 1000 is written as 0x03 then
        // 0xE8.
        b[4 + 2 * k] = char((v >> 8) & 0xFF);
        b[5 + 2 * k] = char(v & 0xFF);
    }
    return b;
}

int ProgramState::fieldsIn(int n)
{
    // Up to four bytes, each byte is one field; a negative size gives 0.
    if (n <= 4)
        return n < 0 ? 0 : n;
    // Past the four bytes, each whole pair is one word, capped at 4 + kWords. For example, 9 bytes
    // give 4 + 5/2 = 6 fields and the odd ninth byte is ignored; 28 or more bytes give 16.
    return 4 + (n - 4) / 2 > 4 + kWords ? 4 + kWords : 4 + (n - 4) / 2;
}

int ProgramState::decode(const QByteArray &bytes)
{
    const int fields = fieldsIn(int(bytes.size()));
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    if (fields > 0)
        language = int(std::int8_t(p[0])); // 255 is -1: no language selected
    if (fields > 1)
        o2ShowVafr = p[1];
    if (fields > 2)
        descending = p[2];
    if (fields > 3)
        tpsShowRaw = p[3];
    for (int k = 0; k < fields - 4; ++k)
        words[size_t(k)] = p[4 + 2 * k] << 8 | p[5 + 2 * k];
    return fields;
}

namespace programstate {

bool save(const ProgramState &state, const QString &fileName)
{
    // In place where no file can be made beside it (a folder without write
    // permission but a writable config.cfg).
    const safefile::Result written = safefile::write(fileName, state.encode(), true);
    if (!written.ok()) {
        showMessage(safefile::withReason(QStringLiteral("Config file save error"), written));
        return false;
    }
    return true;
}

int load(ProgramState &state, const QString &fileName, bool quietWhenMissing, qint64 *size)
{
    QFile file(fileName);
    // A path that exists but is not a regular file fails here and is reported even when
    // quietWhenMissing is set, because the quiet case needs the path to be absent.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (!(quietWhenMissing && !QFileInfo::exists(fileName)))
            showMessage(fileName + QStringLiteral(" Config file load error"));
        return -1;
    }
    if (size)
        *size = file.size();
    // Reading at most kSize bytes ignores anything beyond them; the count returned is the number
    // of fields decoded.
    return state.decode(file.read(ProgramState::kSize));
}

} // namespace programstate

bool ProgramStateReader::has(int field, int value, int min, int max)
{
    // A field the file did not hold is refused without counting it as out of range, so it keeps
    // its default.
    if (field >= fields_)
        return false;
    if (value >= min && value <= max)
        return true;
    ++outOfRange_;
    return false;
}

bool ProgramStateReader::has(ProgramState::Word word, int min, int max)
{
    // The words follow the four single bytes, so word k is field 4 + k.
    return has(4 + int(word), value(word), min, max);
}

bool ProgramStateReader::has(ProgramState::Word word, const QAbstractSlider *bar)
{
    return has(word, bar->minimum(), bar->maximum());
}

QString programstate::findings(const QString &fileName, qint64 size, int outOfRange)
{
    QStringList found;
    const QString name = QFileInfo(fileName).fileName();
    // For example, a 20-byte file gives "holds 20 of 28 bytes".
    if (size < ProgramState::kSize)
        found << QStringLiteral("%1 holds %2 of %3 bytes: the settings it lacks keep their defaults")
                     .arg(name).arg(size).arg(ProgramState::kSize);
    else if (size > ProgramState::kSize)
        found << QStringLiteral("%1 is longer than %2 bytes: only the first %2 were read")
                     .arg(name).arg(ProgramState::kSize);
    if (outOfRange > 0)
        found << QStringLiteral("%1 settings of %2 out of range kept their defaults").arg(outOfRange).arg(name);
    // With no finding the list is empty and the joined text is "".
    return found.join(QStringLiteral("; "));
}
