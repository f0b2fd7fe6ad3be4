#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class ValueTranslation;

// A named, typed value with limits. Integers and reals share one double; strings and raw bytes
// live in the byte array. Every write goes through setValue or setBytes, which apply the
// read-only flag, the limits and the update mode.
class Variable : public QObject
{
    Q_OBJECT
public:
    enum Type { TypeNone = 0, TypeInteger = 1, TypeReal = 2, TypeString = 3 };
    // Numbered unlike Register::UpdateMode; any value other than these two never emits.
    enum UpdateMode { UpdateNever = 0, UpdateAlways = 1, UpdateOnChange = 2 };

    Variable();
    // A variable declared with a whole value is an integer one: it takes whole numbers only.
    Variable(int value, const QString &name, const QString &description, double minimum,
             double maximum);
    Variable(double value, const QString &name, const QString &description, double minimum,
             double maximum);
    explicit Variable(const QString &definition);
    // A copy keeps the other's name, so lists of variables still address the board by name.
    Variable(const Variable &other);
    ~Variable() override;

    // Copy assignment: takes everything but name, update mode, translation and attributes, and
    // always emits signal_updateSet.
    Variable &assign(const Variable &other);
    Variable &operator=(const Variable &other) { return assign(other); }

    void clear();

    bool setValue(double x);
    bool setInteger(int n);
    bool setBytes(const QByteArray &bytes);

    Variable &operator=(int n);
    Variable &operator=(double x);
    Variable &operator=(const QByteArray &bytes);
    Variable &operator+=(double x);
    Variable &operator-=(double x);
    Variable &operator*=(double x);
    Variable &operator/=(double x);
    Variable &operator+=(const Variable &other);
    Variable &operator-=(const Variable &other);
    Variable &operator*=(const Variable &other);
    Variable &operator/=(const Variable &other);

    bool operator==(double x) const { return m_value == x; }
    bool operator==(const Variable &other) const { return m_value == other.m_value; }
    bool operator!=(double x) const { return !(*this == x); }
    bool operator!=(const Variable &other) const { return !(*this == other); }
    bool operator>(double x) const { return m_value > x; }
    bool operator<(double x) const { return m_value < x; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    Type type() const { return m_type; }
    double value() const { return m_value; }
    // The value truncated toward zero, saturated to the int range; NaN reads as 0.
    int toInt() const;
    const QByteArray &bytes() const { return m_bytes; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool isReadOnly() const { return m_readOnly; }
    // Whether the variable takes whole numbers only: a fraction is refused as a value outside the
    // limits is (a count the board takes whole, such as a burst's pulses). Every variable declared
    // integer (the int constructor, a definition's type integer or bit) is one.
    bool takesWholeNumbersOnly() const { return m_wholeNumbersOnly; }
    // The only values the variable takes, where it takes a few named ones (a step mode); empty
    // where its limits alone decide.
    const QList<double> &allowedValues() const { return m_allowedValues; }
    // Whether setValue would write x: not read-only, within the limits, whole where whole
    // numbers are taken, and one of the allowed values where there are any.
    bool takesValue(double x) const;
    int updateMode() const { return m_updateMode; }
    bool isNull() const { return m_type == TypeNone; }

    void setName(const QString &name) { m_name = name; }
    void setDescription(const QString &description) { m_description = description; }
    void setType(Type type) { m_type = type; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void setRange(double minimum, double maximum);
    void setWholeNumbersOnly(bool whole) { m_wholeNumbersOnly = whole; }
    void setAllowedValues(const QList<double> &values) { m_allowedValues = values; }
    void setUpdateMode(int mode) { m_updateMode = mode; }

    void setAttribute(const QString &key, const QString &value) { m_attributes.insert(key, value); }
    QString attribute(const QString &key) const { return m_attributes.value(key); }
    QStringList attributeKeys() const { return m_attributes.keys(); }

    // Applies "@key=value" items straight to the members: no limit, read-only or signal.
    void setDefinition(const QString &text);

    // "i%1", "f%1" (six decimals, capital E) or "s%1"; empty for TypeNone.
    static QString toTypedText(const Variable &variable);
    static Variable fromTypedText(const QString &text);

    // Takes ownership and returns true when no table is attached yet; otherwise the caller
    // keeps the table and false is returned.
    bool setTranslation(ValueTranslation *table);
    const ValueTranslation *translation() const { return m_translation.get(); }
    bool hasTranslation() const { return m_translation != nullptr; }
    Variable translated() const;
    QString translatedText() const;
    // False, with the value unchanged, without a table, for a shown value the table lacks, or
    // when setValue refuses the stored counterpart.
    bool setTranslated(const Variable &shown);
    bool setTranslated(const QByteArray &shown);
    bool setTranslated(const QString &shown);

    // The slots take the variable's name; both connections are automatic.
    void connectUpdates(QObject *receiver, const char *setSlot, const char *getSlot);
    template<typename Receiver, typename Object, typename Result, typename Argument>
    void connectUpdates(Receiver *receiver, Result (Object::*setSlot)(Argument),
                        Result (Object::*getSlot)(Argument))
    {
        connect(this, &Variable::signal_updateSet, receiver, setSlot);
        connect(this, &Variable::signal_updateGet, receiver, getSlot);
    }

signals:
    void signal_updateSet(QString regname);
    // Never emitted here; declared so a receiver wires a variable the way it wires a register.
    void signal_updateGet(QString regname);

private:
    void announce(bool changed);

    int m_updateMode = UpdateOnChange;
    std::unique_ptr<ValueTranslation> m_translation;
    QString m_description;
    QString m_name;
    QByteArray m_bytes;
    double m_value = 0;
    double m_minimum = -std::numeric_limits<double>::max();
    double m_maximum = std::numeric_limits<double>::max();
    bool m_readOnly = false;
    bool m_wholeNumbersOnly = false;
    QList<double> m_allowedValues;
    Type m_type = TypeNone;
    QHash<QString, QString> m_attributes;
};
