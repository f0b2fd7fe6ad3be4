#include "settings.h"

#include "appletshell.h"
#include "inifile.h"
#include "logtype.h"
#include "settingspath.h"
#include "ui_settings.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString listSeparator = QStringLiteral(", ");

// "General/_Path3" and "_Path3": one directory of the workspace list each
bool isPathKey(const QString &key)
{
    return key.section(QLatin1Char('/'), -1).startsWith(QLatin1String("_Path"));
}

// The keys the program reads as numbers; every other value is text, whatever it looks like.
bool isWholeNumberKey(const QString &key)
{
    return key == QLatin1String("General/comm_timeout");
}

} // namespace

Settings::Settings(QWidget *parent) : Applet(parent), ui(new Ui::Settings)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Settings"));
    setWindowTitle(QStringLiteral("Settings"));
    resize(310, 537);
}

Settings::~Settings()
{
    delete ui;
}

QString Settings::filePath() const
{
    return m_filePath.isEmpty() ? settingsFilePath() : m_filePath;
}

void Settings::setFilePath(const QString &path)
{
    m_filePath = path;
}

void Settings::log(const QString &text)
{
    AppletShell::instance()->addLog(LogType::Error, text.toHtmlEscaped());
}

Settings::Kind Settings::kindOf(const QVariant &value)
{
    if (!value.isValid())
        return NoValue;
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return List;
    case QMetaType::QByteArray:
        return Bytes;
    // a value this program wrote in the same run may come from Qt's cache as a number: still text
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return Text;
    default:
        return Other;
    }
}

QString Settings::textOf(Kind kind, const QVariant &value)
{
    switch (kind) {
    case NoValue:
        return QString();
    case List:
        return value.toStringList().join(listSeparator);
    case Bytes:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

bool Settings::valueOf(const QString &key, Kind kind, const QString &text, QVariant *result)
{
    if (isWholeNumberKey(key) && !(kind == NoValue && text.isEmpty())) {
        bool ok = false;
        text.trimmed().toLongLong(&ok);
        if (ok)
            *result = text.trimmed();
        return ok;
    }
    switch (kind) {
    case NoValue:
    case Text:
        // an emptied directory entry ends the list the way a missing one does
        if (text.isEmpty() && (kind == NoValue || isPathKey(key)))
            *result = QVariant();
        else
            *result = text;
        return true;
    case List: {
        QStringList items;
        if (!text.trimmed().isEmpty())
            for (const QString &item : text.split(QLatin1Char(',')))
                items.append(item.trimmed());
        *result = items;
        return true;
    }
    case Bytes:
        *result = text.toUtf8();
        return true;
    case Other:
        break;
    }
    return false;
}

bool Settings::init()
{
    // the rows go with the old content widget; their edits must not write back on the way out
    for (const Entry &entry : std::as_const(m_entries))
        entry.edit->disconnect(this);
    m_entries.clear();
    if (QWidget *old = ui->scrollArea->takeWidget())
        delete old;

    // the rows are made in the content widget before it goes into the (visible) scroll area:
    // rows added to a shown list are laid out and shown one at a time, the whole list each time
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);

    const QString path = filePath();
    QString tooLarge;
    const std::unique_ptr<QSettings> file = IniFile::open(path, &tooLarge);
    const QString damage = file ? IniFile::damage(path, *file) : tooLarge;
    if (!file)
        log(QStringLiteral("Settings file %1 not read: %2; nothing is listed or written back.")
                    .arg(QDir::toNativeSeparators(path), damage));
    else if (!damage.isEmpty())
        log(QStringLiteral("Settings file %1 not editable: %2. The list shows what could be read; "
                           "nothing is written back until the file is mended.")
                    .arg(QDir::toNativeSeparators(path), damage));

    const QStringList keys = file ? file->allKeys() : QStringList();
    for (const QString &key : keys) {
        auto *row = new QWidget(content);
        auto *line = new QHBoxLayout(row);
        column->addWidget(row);
        auto *edit = new QLineEdit(row);
        connect(edit, &QLineEdit::returnPressed, this, &Settings::slot_le_returnPressed);
        connect(edit, &QLineEdit::editingFinished, this, &Settings::slot_le_editingFinished);
        auto *label = new QLabel(row);
        line->addWidget(label);
        line->addWidget(edit);

        Entry entry;
        entry.edit = edit;
        entry.value = file->value(key);
        entry.kind = kindOf(entry.value);
        entry.shown = textOf(entry.kind, entry.value);
        if (!damage.isEmpty()) {
            edit->setReadOnly(true);
        } else if (entry.kind == Other) {
            // a stored structure has no text form to edit; it is kept as it is
            edit->setReadOnly(true);
            edit->setToolTip(QStringLiteral("%1 value, not editable here")
                                     .arg(QString::fromLatin1(entry.value.typeName())));
        }
        edit->setText(entry.shown);
        label->setText(key);
        m_entries.insert(key, entry);
    }
    column->addStretch();
    ui->scrollArea->setWidget(content);
    return true;
}

bool Settings::anyChanged() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [](const Entry &entry) { return entry.edit->text() != entry.shown; });
}

void Settings::slot_le_editingFinished()
{
    // a field the keyboard only passed through, or left as the window closed, is no request to
    // save; after Enter the fields already hold what was written
    if (anyChanged())
        writeBack();
}

void Settings::slot_le_returnPressed()
{
    writeBack();
}

void Settings::writeBack()
{
    if (m_entries.isEmpty())
        return;
    const QString path = filePath();
    QString damage;
    const std::unique_ptr<QSettings> file = IniFile::open(path, &damage);
    if (file)
        damage = IniFile::damage(path, *file);
    if (!damage.isEmpty()) {
        // the list said at its start that the file is not written; only a change is lost here
        if (anyChanged())
            log(QStringLiteral("Settings not saved to %1: %2")
                        .arg(QDir::toNativeSeparators(path), damage));
        return;
    }
    QList<IniFile::Entry> changes;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry &entry = it.value();
        const QString text = entry.edit->text();
        if (text == entry.shown) {
            // what someone else wrote meanwhile stays; only a key that went away comes back
            // (a stored structure has no text form to write it back in)
            if (!file->contains(it.key()) && entry.kind != Other)
                changes.append({it.key(), entry.value});
            continue;
        }
        QVariant value;
        if (!valueOf(it.key(), entry.kind, text, &value)) {
            log(QStringLiteral("Setting %1 not changed: \"%2\" is not a whole number; it keeps %3")
                        .arg(it.key(), text, entry.shown));
            const QSignalBlocker quiet(entry.edit);
            entry.edit->setText(entry.shown);
            continue;
        }
        changes.append({it.key(), value});
        entry.value = value;
        entry.shown = text;
    }
    // only the changed lines are written: the user's comments and other lines stay as they are
    QString error;
    if (!changes.isEmpty() && !IniFile::updateFile(path, changes, &error))
        log(QStringLiteral("Settings not saved to %1: %2")
                    .arg(QDir::toNativeSeparators(path), error));
}

QString Settings::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? QString() : it->edit->text();
}

QLineEdit *Settings::lineEdit(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : it->edit;
}

QVariant Settings::run(const QString &, const QVariant &, const QVariant &, const QVariant &,
                       const QVariant &, const QVariant &)
{
    return false;
}

bool Settings::accessParameter(int, const QString &)
{
    return false;
}

void Settings::showEvent(QShowEvent *event)
{
    Applet::showEvent(event);
    if (!event->spontaneous())
        init();
}
