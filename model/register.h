#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class RegisterBit;

// A chip register, information word or SPI frame as an ordered list of bits (index 0 the least
// significant) grouped into named fields. A slice is a Register that borrows bits of another.
class Register : public QObject
{
    Q_OBJECT

public:
    enum UpdateMode { UpdateAlways = 0, UpdateOnChange = 1, UpdateNever = 2 };
    enum Flag { AllowSameName = 1 };

    // A computed field kept by name; owned by the register it is added to.
    class Virtual
    {
    public:
        virtual ~Virtual() = default;
        virtual void setValue(quint32 value) = 0;
        virtual quint32 value() const { return m_value; }

        Register *owner() const { return m_owner; }
        void setOwner(Register *owner) { m_owner = owner; }
        void storeValue(quint32 value) { m_value = value; }
        bool isReadOnly() const { return m_readOnly; }
        void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
        QString description() const { return m_description; }
        void setDescription(const QString &description) { m_description = description; }

    protected:
        Register *m_owner = nullptr;
        quint32 m_value = 0;
        bool m_readOnly = false;
        QString m_description;
    };

    Register();
    Register(const QString &definition, const QString &name);
    Register(int width, const QString &name, int flags = AllowSameName);
    // copies the bit records (not the read-only flags) but not the name, attributes or modes
    Register(const Register &other);
    ~Register() override;
    // copyBits() from the other register
    Register &operator=(const Register &other);

    // identity and flags
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString definition() const { return m_definition; }
    QStringList fieldNames() const { return m_fieldNames; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // the mode of the first register up the parent chain that is not a slice
    int updateMode() const;
    void setUpdateMode(int mode) { m_updateMode = mode; }
    bool isSlice() const { return m_slice; }
    void setSlice(bool slice) { m_slice = slice; }
    Register *parentRegister() const { return m_parentRegister; }
    void setParentRegister(Register *parent) { m_parentRegister = parent; }

    // bits and fields
    int width() const { return int(m_bits.size()); }
    bool isEmpty() const { return m_bits.isEmpty(); }
    // null outside 0 .. width-1
    RegisterBit *bit(int index) const;
    // 0 outside 0 .. width-1
    int bitValue(int index) const;
    void setBit(int index, int value);
    int indexOf(const RegisterBit *bit) const;
    // takes ownership unless this is a slice; a negative position appends
    void insertBit(RegisterBit *bit, int position = -1);
    int indexOfName(const QString &name) const;
    bool hasField(const QString &name) const { return indexOfName(name) != -1; }
    RegisterBit *bitByName(const QString &name) const;
    RegisterBit *bitByName(const char *name) const;
    void setBitByName(const QString &name, int value);
    void removeBit(RegisterBit *bit);
    void removeField(const QString &name);
    void renumberGroups();
    int maxGroup() const;
    void padTo(int width);
    void clearBits();
    bool sameNames(const Register *other) const;
    void append(const Register &other);

    // attributes
    QString attribute(const QString &key) const { return m_attributes.value(key); }
    void setAttribute(const QString &key, const QString &value) { m_attributes.insert(key, value); }
    QStringList attributeKeys() const { return m_attributes.keys(); }
    void loadFromAttribute(const QString &key);

    // virtual fields
    bool addVirtual(const QString &name, const QString &description, Virtual *field);
    QStringList virtualNames() const { return m_virtuals.keys(); }
    // null when no virtual field has the name
    Virtual *virtualField(const QString &name) const { return m_virtuals.value(name, nullptr); }

    // definition text
    void setDefinition(const QString &text);
    void addDefinition(const QString &text, int position = -1);
    int addDefinitionItem(const QString &item, int position = -1);

    // access by field specification
    bool setFieldValue(const QString &spec, quint32 value);
    quint32 fieldValue(const QString &spec);
    void setFieldValues(const QString &text, char itemSeparator = ',', char pairSeparator = '=');
    // How many bits of a value setFieldValue(spec, value) takes, 0 when spec addresses no bit of
    // this register (a field it does not have, a bit above its top). *readOnly tells whether the
    // register, a bit of the selection or the virtual field is read-only.
    int addressedWidth(const QString &spec, bool *readOnly = nullptr);

    // selectors: each refills and returns the one cached slice, valid until the next selection
    Register *sliceByRange(int lo, int hi);
    Register *sliceByName(const QString &text);
    Register *sliceByName(const char *text);
    Register *sliceByList(const QStringList &items);
    Register *sliceByAttribute(const QString &key, const QString &value);
    Register *sliceByAttributeValues(const QString &key, const QStringList &values);
    void sliceGroupInto(Register *target, int group);
    void sliceRangeInto(Register *target, int lo, int hi);
    void createSlice();
    void clearSlice();
    void appendToSlice(RegisterBit *bit);

    void connectUpdates(QObject *receiver, const char *setSlot, const char *getSlot);
    template<typename Receiver>
    void connectUpdates(Receiver *receiver, void (Receiver::*setSlot)(const QString &),
                        void (Receiver::*getSlot)(const QString &))
    {
        connect(this, &Register::signal_updateSet, receiver, setSlot);
        connect(this, &Register::signal_updateGet, receiver, getSlot);
        if (!m_cachedSlice)
            createSlice();
    }

    // integer forms; values cross the interface as 32 bits, bits from 32 upward read as 0
    quint32 toUInt(bool bitZeroFirst = true);
    quint32 value() { return toUInt(true); }
    bool isNonZero() { return value() != 0; }
    quint32 rangeValue(int a, int b);
    void setValue(quint32 value, bool bitZeroFirst = true);
    // bounds that do not fit in an int (negative ones passed as unsigned) are refused
    bool setRangeValue(quint32 a, quint32 b, quint32 value);
    Register &operator=(quint32 value);

    // byte and text forms
    QByteArray toByteArray(bool bitZeroFirst = true, bool msbFirst = false);
    QString toHex(bool bitZeroFirst = true, bool msbFirst = false);
    QByteArray toBitString(bool bitZeroFirst = true) const;
    void setBitString(const QByteArray &text, bool bitZeroFirst = true);
    bool fromBytes(const QByteArray &bytes, int count = -1, int mapping = 1, bool msbFirst = false);
    bool fromHex(const QString &hex, int count = -1, int mapping = 1, bool msbFirst = false);

    // whole-register changes
    void fill(int value, int end = -1, int start = 0);
    void invert();
    void mirror();
    void shiftUp(quint32 count, int fillValue = 0);
    void shiftDown(quint32 count, int fillValue = 0);

    // operators
    Register &operator&=(const Register &other);
    Register &operator|=(const Register &other);
    Register &operator^=(const Register &other);
    Register &operator&=(quint32 value);
    Register &operator|=(quint32 value);
    Register &operator^=(quint32 value);
    bool operator==(const Register &other) const;
    bool operator!=(const Register &other) const { return !(*this == other); }
    bool operator==(quint32 value) const;
    bool operator!=(quint32 value) const { return !(*this == value); }
    // a copy with every bit inverted; announces a write of the source
    Register operator~();
    static bool copyBits(Register *target, const Register *source);

    // conversions that need no register
    static quint32 parseBitString(const QByteArray &text);
    static QByteArray stretchBytes(const QByteArray &bytes, int n);
    static QByteArray stretchBits(const QByteArray &bytes, int n);
    static QByteArray bytesToBitString(const QByteArray &bytes, int length, int order);
    static QByteArray bitStringToBytes(const QByteArray &text, bool bitZeroFirst = true,
                                       bool msbFirst = false);

    // Field-info templates and check codes (registerinfo.cpp)
    // Expands the template once per field (grouped) or per bit; reads the stored bits only.
    QString fieldInfo(const QString &templ, bool grouped = true, bool withVirtual = false) const;
    // Remainder of seed, bits from the top and, with padding, width zeros, divided by the
    // polynomial; width is 1 to 32.
    quint32 crc(int width, int seed, int polynomial, bool padding) const;

signals:
    void changed();
    void signal_updateSet(const QString &regname);
    void signal_updateGet(const QString &regname);

private:
    // a slice announces writes from the register it was cut from
    Register *updateSource();
    void emitUpdateSet(int mode, bool anyChanged);
    void emitUpdateSetAlways();
    int bitPosition(int i, bool bitZeroFirst) const;
    int addPlainItem(const QString &item, int position);
    int addKeyListItem(const QString &item, int position);
    void insertFieldBits(int width, const QString &name, const QString &description, quint32 value,
                         bool readOnly, const QHash<QString, QString> &attributes, int position);
    bool bitwiseWith(const Register &other, int op);
    void fillSliceByList(Register *slice, const QStringList &items);
    void fillSliceByRange(Register *slice, int lo, int hi);
    Register *cachedSlice();

    QMap<QString, Virtual *> m_virtuals;
    QStringList m_fieldNames;
    int m_flags = AllowSameName;
    Register *m_parentRegister = nullptr;
    Register *m_cachedSlice = nullptr;
    bool m_slice = false;
    bool m_readOnly = false;
    int m_updateMode = UpdateOnChange;
    QString m_definition;
    QString m_name;
    QList<RegisterBit *> m_bits;
    QHash<QString, QString> m_attributes;
};
