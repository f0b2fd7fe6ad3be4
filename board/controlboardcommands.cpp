/*
 * Builds the board's text commands, such as "set NAME=VALUE" and "get NAME", and judges the
 * replies. Names and text values from the caller pass checkWord, then transfer sends the line and
 * appends the answer to a byte array. A set succeeds when the reply holds "NAME:ok" for each item
 * sent; a get looks for "NAME=value" and converts it. selectPin comes before setPin, readPin and
 * setPinBits, which share m_pinName. Queued items collect in m_setBatch and m_dirBatch until a
 * call asks to send them.
 */
#include "controlboard.h"

#include "boardlog.h"
#include "logtype.h"
#include "variable.h"

#include <QRegularExpression>

namespace {

// The board ends its reply lines with CR, LF or both; none of them belongs to a value.
QByteArray withoutLineEnds(QByteArray reply)
{
    reply.replace('\r', QByteArray());
    reply.replace('\n', QByteArray());
    return reply;
}

QByteArray untilNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// True when reply holds the word "name:ok", the board's acknowledgement of one set item.
bool acknowledged(const QByteArray &reply, const QByteArray &name)
{
    QList<QByteArray> words;
    ControlBoard::splitWords(reply, &words);
    // Whole words are compared, so "DIO10:ok" does not acknowledge DIO1, nor does "DIO1:err".
    return words.contains(name + ":ok");
}

// The start of a reply as a log line shows it, a NUL written out.
QString shownReply(const QByteArray &reply)
{
    constexpr int Shown = 60;
    QString text = QString::fromLatin1(reply.left(Shown))
                           .replace(QLatin1Char('\0'), QStringLiteral("\\0"));
    if (reply.size() > Shown)
        text += QStringLiteral("...");
    return text;
}

// A reply that names another item, or garbage that happens to end a line, is no answer to the get:
// the caller fails, and the log says why instead of leaving only the received line.
void reportNoValue(ControlBoard *board, const QByteArray &name, const QByteArray &reply)
{
    emit board->signal_log(LogType::Error,
                           ControlBoard::tr("Board reply to get %1 holds no value of %1: \"%2\"")
                                   .arg(QString::fromLatin1(name), shownReply(reply))
                                   .toHtmlEscaped());
}

// The whole text after the first '=' of the first word whose name matches: unlike findValue, a
// second '=' stays in it, so a garbled value can be told from a good one.
bool findWholeValue(const QByteArray &reply, const QByteArray &name, QByteArray *value)
{
    QList<QByteArray> words;
    ControlBoard::splitWords(reply, &words);
    for (const QByteArray &word : std::as_const(words)) {
        const qsizetype eq = word.indexOf('=');
        // The first match wins. For X, "X=1=2" yields "1=2" and "X=" yields an empty value with
        // true, so the callers must judge the text.
        if (eq >= 0 && word.left(eq) == name) {
            *value = word.mid(eq + 1);
            return true;
        }
    }
    return false;
}

} // namespace

// A blank parts items, '=' parts name from value, and a line end closes the command, so none may
// occur inside a word. Empty text passes here.
bool ControlBoard::isCommandWord(const QByteArray &text)
{
    for (const char c : text) {
        if (c == ' ' || c == '=' || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// Without this check, a name "A=1 B" set to 2 would be sent as "set A=1 B=2" and set A as well. An
// empty value is accepted, an empty name is not.
bool ControlBoard::checkWord(const QByteArray &text, bool isName)
{
    if (isCommandWord(text) && !(isName && text.isEmpty()))
        return true;
    const QString shown = QString::fromLatin1(text)
                                  .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
                                  .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                                  .replace(QLatin1Char('\0'), QStringLiteral("\\0"));
    emit signal_log(LogType::Error,
                    tr("Board command refused: %1 \"%2\" is empty or holds a blank, '=' or a line "
                       "end")
                            .arg(isName ? tr("name") : tr("value"), shown.toHtmlEscaped()));
    return false;
}

bool ControlBoard::setInt(const QString &name, int value)
{
    const QByteArray word = name.toLatin1();
    if (!checkWord(word, true))
        return false;
    return sendSet("set " + word + '=' + QByteArray::number(value) + '\n');
}

// The value ends at its first NUL, so a NUL-padded buffer sends just its text. An empty value
// still goes out, as "set NAME=".
bool ControlBoard::setBytes(const QString &name, const QByteArray &value)
{
    const QByteArray word = name.toLatin1();
    const QByteArray text = untilNul(value);
    if (!checkWord(word, true) || !checkWord(text, false))
        return false;
    return sendSet("set " + word + '=' + text + '\n');
}

// Takes the names from the command itself: for "set A=1 B=2" the reply must hold both "A:ok" and
// "B:ok", in whatever order. A command without a leading "set" or without items gives false.
bool ControlBoard::acknowledgesSet(const QByteArray &command, const QByteArray &reply)
{
    QList<QByteArray> items;
    splitWords(withoutLineEnds(command), &items);
    if (items.size() < 2 || items.first() != "set")
        return false;
    const QByteArray words = withoutLineEnds(reply);
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray &item = items.at(i);
        const qsizetype eq = item.indexOf('=');
        if (!acknowledged(words, eq < 0 ? item : item.left(eq)))
            return false;
    }
    return true;
}

bool ControlBoard::takeSetReply(const QByteArray &command, const QByteArray &reply)
{
    QString answer;
    if (takeSetReply(command, reply, &answer))
        return true;
    if (!answer.isEmpty()) {
        emit signal_log(LogType::Error,
                        tr("Board did not take \"%1\": it answered %2")
                                .arg(QString::fromLatin1(withoutLineEnds(command).trimmed()),
                                     answer)
                                .toHtmlEscaped());
    }
    return false;
}

// Counts an incomplete acknowledgement in m_failures, even though the transfer went through.
// answer must not be null; it comes back empty on success and on a refusal, so the caller logs
// only other replies.
bool ControlBoard::takeSetReply(const QByteArray &command, const QByteArray &reply,
                                QString *answer)
{
    answer->clear();
    if (acknowledgesSet(command, reply))
        return true;
    ++m_failures;
    // a refusal (NAME:err) is already shown red in the traffic and counted
    if (!reply.contains(":err")) {
        const QByteArray text = withoutLineEnds(reply).trimmed();
        *answer = text.isEmpty() ? tr("nothing")
                                 : QLatin1Char('"') + shownReply(text) + QLatin1Char('"');
    }
    return false;
}

// transfer can succeed with a reply that acknowledges nothing, so both steps must pass. On the
// serial link a timeout of 0 makes transfer return without a reply, and the set then counts as
// failed.
bool ControlBoard::sendSet(const QByteArray &command, int timeoutMs)
{
    QByteArray reply;
    return transfer(command, &reply, timeoutMs) && takeSetReply(command, reply);
}

// Writes *value only after the checks have passed, so a failed get leaves the caller's number as
// it was. A null value just tests the answer.
bool ControlBoard::getInt(const QString &name, int *value)
{
    const QByteArray word = name.toLatin1();
    if (!checkWord(word, true))
        return false;
    QByteArray reply;
    if (!transfer("get " + word, &reply))
        return false;
    QByteArray text;
    if (!findWholeValue(withoutLineEnds(reply), word, &text)) {
        // a refusal (NAME:err) is already shown red in the traffic and counted
        if (!reply.contains(":err"))
            reportNoValue(this, word, withoutLineEnds(reply));
        return false;
    }
    // Stays false for "X=1=2", whose text "1=2" is not parsed. toInt also refuses an empty text,
    // trailing letters and numbers outside the int range.
    bool ok = false;
    // an empty value or one with a second '=' is as garbled as a word that is no number
    const int number = text.contains('=') ? 0 : text.toInt(&ok);
    if (!ok) {
        emit signal_log(LogType::Error,
                        tr("Board value %1=%2 is not a whole number")
                                .arg(name, QString::fromLatin1(text))
                                .toHtmlEscaped());
        return false;
    }
    if (value)
        *value = number;
    return true;
}

bool ControlBoard::getInt(const char *name, int *value)
{
    return getInt(QString::fromLatin1(name), value);
}

// Uses findValue, which stops at a second '=': "X=ab=cd" gives "ab", where getInt would fail. An
// empty value returns true but leaves the caller's bytes alone.
bool ControlBoard::getBytes(const QString &name, QByteArray *value)
{
    const QByteArray word = name.toLatin1();
    if (!checkWord(word, true))
        return false;
    QByteArray reply;
    if (!transfer("get " + word, &reply))
        return false;
    QByteArray found;
    if (!findValue(withoutLineEnds(reply), name, &found)) {
        // a refusal (NAME:err) is already shown red in the traffic and counted
        if (!reply.contains(":err"))
            reportNoValue(this, word, withoutLineEnds(reply));
        return false;
    }
    if (value && !found.isEmpty())
        *value = found;
    return true;
}

// Scales the reading so that 2048 stands for the full reference voltage. raw starts at 0, so a
// failed read gives 0 volts.
double ControlBoard::readAinVolts(const char *name)
{
    int raw = 0;
    getInt(name, &raw);
    return m_referenceVoltage * raw / 2048;
}

// Returns the board for chained calls such as selectPin("DIO3").setPin(1). A name with another
// prefix is stored too; the pin calls check it again and send nothing.
ControlBoard &ControlBoard::selectPin(const char *name)
{
    m_pinName = QString::fromLatin1(name);
    if (!m_pinName.startsWith(QLatin1String("DIO")) && !m_pinName.startsWith(QLatin1String("AIN")))
        qCDebug(lcBoard) << QStringLiteral("MCU[%1] - fail").arg(m_pinName);
    return *this;
}

bool ControlBoard::setPin(int value)
{
    if (!m_pinName.startsWith(QLatin1String("DIO")))
        return false;
    return setInt(m_pinName, value);
}

// The result is also 0 when the read fails or the selected name has another prefix.
int ControlBoard::readPin()
{
    if (!m_pinName.startsWith(QLatin1String("DIO")) && !m_pinName.startsWith(QLatin1String("AIN")))
        return 0;
    int value = 0;
    getInt(m_pinName, &value);
    return value;
}

// Sends one item for each character, so the pin gets its values in order within one command: "101"
// on DIO3 becomes "set DIO3=1 DIO3=0 DIO3=1 ".
void ControlBoard::setPinBits(const QByteArray &bits)
{
    if (!m_pinName.startsWith(QLatin1String("DIO")))
        return;
    const QByteArray pin = m_pinName.toLatin1();
    if (!checkWord(pin, true) || !checkWord(bits, false))
        return;
    QByteArray command = "set ";
    for (const char bit : bits)
        command += pin + '=' + bit + ' ';
    sendSet(command);
}

// Words are checked while the single command is built, so one bad name or value returns false
// before anything is sent.
bool ControlBoard::setVariables(const QList<Variable> &vars)
{
    if (vars.isEmpty())
        return false;
    QByteArray command = "set ";
    for (const Variable &var : vars) {
        QByteArray text;
        switch (var.type()) {
        case Variable::TypeReal:
            // Six significant digits: 1234567 goes out as "1.23457e+06".
            text = QByteArray::number(var.value(), 'g', 6);
            break;
        case Variable::TypeString:
            text = untilNul(var.bytes());
            break;
        case Variable::TypeInteger:
            text = QByteArray::number(var.toInt());
            break;
        case Variable::TypeNone:
            continue;
        }
        const QByteArray name = var.name().toLatin1();
        if (!checkWord(name, true) || !checkWord(text, false))
            return false;
        command += name + '=' + text + ' ';
    }
    QByteArray reply;
    if (!transfer(command, &reply) || !takeSetReply(command, reply))
        return false;
    // "NAME:err" also holds the name, so only the acknowledged word counts
    const QByteArray words = withoutLineEnds(reply);
    for (const Variable &var : vars) {
        if (!acknowledged(words, var.name().toLatin1()))
            return false;
    }
    return true;
}

// Reads all variables with one command. False can come with some of them already updated, as a bad
// or absent value does not stop the loop.
bool ControlBoard::getVariables(QList<Variable> &vars)
{
    if (vars.isEmpty())
        return false;
    QByteArray command = "get ";
    for (const Variable &var : vars) {
        const QByteArray name = var.name().toLatin1();
        if (!checkWord(name, true))
            return false;
        command += name + ' ';
    }
    QByteArray reply;
    // A failed transfer may still have appended some lines, so the reply is worked through before
    // false is returned.
    bool result = transfer(command, &reply);
    reply = withoutLineEnds(reply);
    for (Variable &var : vars) {
        QByteArray text;
        // a variable the board didn't answer keeps its value
        if (!findWholeValue(reply, var.name().toLatin1(), &text)) {
            result = false;
            continue;
        }
        // an empty value or one with a second '=' is garbled, whatever the type
        bool ok = !text.isEmpty() && !text.contains('=');
        if (ok) {
            switch (var.type()) {
            case Variable::TypeReal: {
                const double number = text.toDouble(&ok);
                if (ok)
                    var.setValue(number);
                break;
            }
            case Variable::TypeString:
                var.setBytes(text);
                break;
            case Variable::TypeInteger: {
                const int number = text.toInt(&ok);
                if (ok)
                    var.setInteger(number);
                break;
            }
            case Variable::TypeNone:
                break;
            }
        }
        if (!ok) {
            emit signal_log(LogType::Error,
                            tr("Board value %1=%2 is not a number")
                                    .arg(var.name(), QString::fromLatin1(text))
                                    .toHtmlEscaped());
            result = false;
        }
    }
    return result;
}

// Adds an item to a batch that lives between calls. While send is false, the false result only
// means that nothing was sent yet. Items A=1 and B=0 end up as "set A=1 B=0 ".
bool ControlBoard::sendQueued(QByteArray &batch, const QByteArray &item, bool send)
{
    if (!batch.startsWith("set"))
        batch += "set ";
    batch += item;
    if (!send)
        return false;
    // Emptied before the send, so a failed command is not repeated with the next items, and an
    // item queued during the wait starts a new batch.
    const QByteArray command = batch;
    batch.clear();
    return sendSet(command);
}

bool ControlBoard::queueSet(const char *name, unsigned value, bool send)
{
    const QByteArray word(name);
    if (!checkWord(word, true))
        return false;
    return sendQueued(m_setBatch, word + '=' + QByteArray::number(value) + ' ', send);
}

// DIO3 with 1 queues "DIO3DIR=1 ". These items have their own batch, so sending it leaves
// m_setBatch waiting.
bool ControlBoard::queueDir(const char *name, unsigned value, bool send)
{
    const QByteArray word(name);
    if (!checkWord(word, true))
        return false;
    return sendQueued(m_dirBatch, word + "DIR=" + QByteArray::number(value) + ' ', send);
}

// After the set, reads numbered parts with "get NAME=1", "get NAME=2" and so on, decoding each
// from hex: "0A1B" gives the bytes 0x0A and 0x1B. A failure midway leaves earlier outputs filled.
bool ControlBoard::setThenGet(const char *name, const QByteArray &value, int timeoutMs,
                              QByteArray *out1, QByteArray *out2, QByteArray *out3,
                              QByteArray *out4, QByteArray *out5)
{
    // Counting stops at the first null, so outputs must be given without a gap: out1 and out3
    // without out2 means one read.
    QByteArray *outputs[] = {out1, out2, out3, out4, out5};
    int count = 0;
    while (count < 5 && outputs[count])
        ++count;

    const QByteArray word(name);
    if (!checkWord(word, true) || !checkWord(value, false))
        return false;
    if (!sendSet("set " + word + '=' + value, timeoutMs))
        return false;
    if (count == 0)
        return false;

    QByteArray reply;
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromLatin1(word)) +
                                     QStringLiteral("=(\\w+)"));
    for (int i = 1; i <= count; ++i) {
        reply.clear();
        if (!transfer("get " + word + '=' + QByteArray::number(i), &reply))
            return false;
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(reply));
        if (!match.hasMatch())
            return false;
        *outputs[i - 1] = QByteArray::fromHex(match.captured(1).toLatin1());
    }
    return true;
}

// Tries twice and returns the answer up to its first NUL, or a null string when both attempts
// fail.
QString ControlBoard::queryIdentity()
{
    QByteArray reply;
    for (int attempt = 0; attempt < 2; ++attempt) {
        clearRings();
        if (transfer(QByteArrayLiteral("\n*IDN?\n"), &reply, m_identityQueryTimeoutMs))
            return QString::fromLatin1(untilNul(reply));
        qCDebug(lcBoard) << "**************************MISS" << reply;
        // transfer appends to reply, so what a failed attempt received must go before the next
        // one.
        reply.clear();
    }
    return QString();
}
