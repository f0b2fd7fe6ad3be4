// Covers the register and variable definitions of the KDM20847 and KDM20846 panels: every
// register's width, name and address, fields' places, widths, read-only flags and descriptions, and
// the variables' defaults and limits; and, for every applet with definitions, that none of its
// texts holds a control character.
#include "characteristic.h"
#include "fakeappletshell.h"
#include "paritypanels.h"
#include "profilemotion.h"
#include "register.h"
#include "registerbit.h"
#include "registerlayout.h"
#include "spik841.h"
#include "spik844.h"
#include "spik846.h"
#include "spik847.h"
#include "spiraw.h"
#include "variable.h"

#include <QtTest>

#include <memory>

namespace {

// An unknown name and the name of a variable both give null, so a caller can walk a mixed list of
// names and look closer at the registers alone. The null test comes first because binding() itself
// gives null for a name the panel does not have.
Register *registerOf(Applet &panel, const QString &name)
{
    Binding *bound = panel.binding(name);
    return bound && bound->kind == Binding::RegisterKind ? bound->reg : nullptr;
}

// The first control character of text (a character that draws as a box or as nothing), else a
// null character.
QChar controlCharacterIn(const QString &text)
{
    // Other_Control is the Unicode category of U+0000 to U+001F and U+007F to U+009F, so tabs and
    // line breaks count as well. An en dash stored as U+2013 is punctuation and passes, while the
    // same dash kept as its 8-bit code 0x96 is caught.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return c;
    return QChar();
}

} // namespace

// Qt Test runs a private slot as a test, once for each row that the slot of the same name ending
// in _data has added. The tests build a FakeAppletShell first and their panels after it, so the
// panels are destroyed before the shell. Since a row gets a fresh panel, values set in one row do
// not reach the next. Names are turned into registers by registerOf(), and a failed check leaves
// the slot at once.
class TestDriverDefinitions : public QObject
{
    Q_OBJECT

private slots:
    void registers_areBoundInDefinitionOrder_data()
    {
        // The column names must be the variable names that QFETCH uses below, and the types must
        // agree, or the fetch fails at run time.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("names");
        // This is the order of definition, not of address: REG0B and REG0C stand between REG04 and
        // REG05, and the variables follow the registers.
        QTest::newRow("KDM20847") << "K847" << QStringList {"REG00K847",  "REG01K847",  "REG02K847",
                                                            "REG03K847",  "REG04K847",  "REG0BK847",
                                                            "REG0CK847",  "REG05K847",  "REG06K847",
                                                            "REG07K847",  "REG08K847",  "REG09K847",
                                                            "REG0AK847",  "InfoRWK847", "BurstVal",
                                                            "NXTFreqVal", "NXTPulse",   "ERRBext"};
        // This chip has no REG03, REG09, REG0A, REG0B or REG0C, and its last two variables stand
        // in the other order than on the KDM20847.
        QTest::newRow("KDM20846") << "K846" << QStringList {"REG00K846", "REG01K846",  "REG02K846",
                                                            "REG04K846", "REG05K846",  "REG06K846",
                                                            "REG07K846", "REG08K846",  "InfoRWK846",
                                                            "BurstVal",  "NXTFreqVal", "ERRBext",
                                                            "NXTPulse"};
    }

    void registers_areBoundInDefinitionOrder()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, names);
        FakeAppletShell shell;
        auto panel = makeParityPanel(chip);
        // Just the head of the panel's list is compared, so bindings that follow these names do
        // not fail the test. A missing, extra or misplaced name among them does, as the two lists
        // then differ.
        QCOMPARE(panel->bindingNames().mid(0, names.size()), names);
        for (const QString &name : names) {
            // Variables give null here and are passed over. A register that is missing altogether
            // has already failed the comparison of the names above.
            if (Register *reg = registerOf(*panel, name)) {
                const bool info = name.startsWith(QLatin1String("InfoRW"));
                // The info register is wider on the KDM20847 because of its additional BemfRes
                // flag: six flags and 16 data bits make 22, against five flags and 16 data bits,
                // 21, on the KDM20846.
                const int width = !info ? 10 : chip == QLatin1String("K847") ? 22 : 21;
                QCOMPARE(reg->width(), width);
                QCOMPARE(reg->name(), name);
                // the address is written in the name in hexadecimal, the attribute in decimal
                const QString address =
                        info ? QString() : QString::number(name.mid(3, 2).toInt(nullptr, 16));
                // For REG0BK847 the two characters from position 3 are "0B", which is 11 in base
                // 16, so the attribute must read "11". The info register has no address, and a
                // missing attribute compares equal to the empty string.
                QCOMPARE(reg->attribute(QStringLiteral("addr")), address);
                // Addresses 5 to 10, that is REG05 to REG0A, are status registers. REG0B and REG0C
                // are 11 and 12 and so count as configuration, although they look like a
                // continuation of the status range.
                const bool status = !info && name.mid(3, 2).toInt(nullptr, 16) >= 5 &&
                        name.mid(3, 2).toInt(nullptr, 16) <= 10;
                QCOMPARE(reg->attribute(QStringLiteral("purpose")),
                         info             ? QString()
                                 : status ? QStringLiteral("Status")
                                          : QStringLiteral("Config"));
            }
        }
    }

    // An expected text lists the fields from bit 0 upward: the name, then the place as [bit] or
    // [high:low], then "ro" when the field is read-only. OpenDet[7:6] is thus a writable field of
    // two bits.
    void registerLayout_matchesTheChip_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("847 REG00") << "K847"
                                   << "REG00K847"
                                   << "NOP[9:0]";
        QTest::newRow("847 REG01") << "K847"
                                   << "REG01K847"
                                   << "IMOT[3:0] ACTBR[4] IBOOST[5] DIRP[6] MOTEN[7] NXTP[8] "
                                      "NXTfilter[9]";
        QTest::newRow("847 REG02") << "K847"
                                   << "REG02K847"
                                   << "SM[2:0] SLP[3] OpenHiZ[4] OpenDis[5] OpenDet[7:6] "
                                      "PWMJen[8] UNUSED[9]";
        QTest::newRow("847 REG03") << "K847"
                                   << "REG03K847"
                                   << "StThr[3:0] BemfGain[4] EnhBemfEn[5] BemfIntEn[6] "
                                      "UVtime[8:7] UVACT[9]";
        QTest::newRow("847 REG04") << "K847"
                                   << "REG04K847"
                                   << "MSP[5:0] UNUSED[9:6]";
        QTest::newRow("847 REG0B") << "K847"
                                   << "REG0BK847"
                                   << "StTo[7:0] EMC[9:8]";
        QTest::newRow("847 REG0C") << "K847"
                                   << "REG0CK847"
                                   << "SpThr[7:0] UNUSED[9:8]";
        // The unused top bit of a status register carries no "ro", unlike the flags beside it. A
        // definition that marks the whole register read-only would fail here.
        QTest::newRow("847 REG05") << "K847"
                                   << "REG05K847"
                                   << "Stall[0]ro UV[1]ro TW[2]ro UVW[3]ro TAMB[4]ro ELDEF[5]ro "
                                      "HR[6]ro SL[7]ro PAR[8]ro UNUSED[9]";
        // UNUSED appears twice because PAR lies between the two free bits. Free bits that touch
        // are written as one run, as in UNUSED[9:6] of REG04.
        QTest::newRow("847 REG06") << "K847"
                                   << "REG06K847"
                                   << "SHRTXNT[0]ro SHRTXPT[1]ro SHRTXNB[2]ro SHRTXPB[3]ro "
                                      "OPENX[4]ro TSD[5]ro SPI[6]ro UNUSED[7] PAR[8]ro UNUSED[9]";
        QTest::newRow("847 REG07") << "K847"
                                   << "REG07K847"
                                   << "SHRTYNT[0]ro SHRTYPT[1]ro SHRTYNB[2]ro SHRTYPB[3]ro "
                                      "OPENY[4]ro DIRpin[5]ro NXTpin[6]ro UNUSED[7] PAR[8]ro "
                                      "UNUSED[9]";
        QTest::newRow("847 REG08") << "K847"
                                   << "REG08K847"
                                   << "REVID[2:0]ro DEVID[7:3]ro PAR[8]ro UNUSED[9]";
        QTest::newRow("847 REG09") << "K847"
                                   << "REG09K847"
                                   << "Bemf[4:0]ro Bemfs[5]ro BemfCoil[6]ro BemfRes[7]ro "
                                      "PAR[8]ro UNUSED[9]";
        QTest::newRow("847 REG0A") << "K847"
                                   << "REG0AK847"
                                   << "Sp[7:0]ro PAR[8]ro UNUSED[9]";
        // DATA[21:6] is 16 bits wide and starts right after the six flags, so a change to the
        // number of flags moves it.
        QTest::newRow("847 InfoRW") << "K847"
                                    << "InfoRWK847"
                                    << "SPIERR[0]ro TSD[1]ro UV[2]ro ELDEF[3]ro TW[4]ro "
                                       "BemfRes[5]ro DATA[21:6]ro";
        QTest::newRow("846 REG00") << "K846"
                                   << "REG00K846"
                                   << "NOP[9:0]";
        QTest::newRow("846 REG01") << "K846"
                                   << "REG01K846"
                                   << "IMOT[3:0] ACTBR[4] IBOOST[5] DIRP[6] MOTEN[7] NXTP[8] "
                                      "UNUSED[9]";
        QTest::newRow("846 REG02") << "K846"
                                   << "REG02K846"
                                   << "SM[2:0] SLP[3] OpenHiZ[4] OpenDis[5] OpenDet[7:6] "
                                      "PWMJen[8] UNUSED[9]";
        QTest::newRow("846 REG04") << "K846"
                                   << "REG04K846"
                                   << "MSP[5:0] UNUSED[9:6]";
        // The two chips place their flags differently: here TSD is bit 3 and SPI bit 6, where the
        // KDM20847 has UVW and HR in REG05 and keeps TSD and SPI in REG06. A definition copied
        // from one chip to the other fails on these rows.
        QTest::newRow("846 REG05") << "K846"
                                   << "REG05K846"
                                   << "UNUSED[0] UV[1]ro TW[2]ro TSD[3]ro TAMB[4]ro ELDEF[5]ro "
                                      "SPI[6]ro SL[7]ro PAR[8]ro UNUSED[9]";
        QTest::newRow("846 REG06") << "K846"
                                   << "REG06K846"
                                   << "SHRTXNT[0]ro SHRTXPT[1]ro SHRTXNB[2]ro SHRTXPB[3]ro "
                                      "OPENX[4]ro HR[5]ro UNUSED[7:6] PAR[8]ro UNUSED[9]";
        QTest::newRow("846 REG07") << "K846"
                                   << "REG07K846"
                                   << "SHRTYNT[0]ro SHRTYPT[1]ro SHRTYNB[2]ro SHRTYPB[3]ro "
                                      "OPENY[4]ro DIRpin[5]ro NXTpin[6]ro UNUSED[7] PAR[8]ro "
                                      "UNUSED[9]";
        QTest::newRow("846 REG08") << "K846"
                                   << "REG08K846"
                                   << "REVID[2:0]ro DEVID[7:3]ro PAR[8]ro UNUSED[9]";
        // Without BemfRes the data starts one bit lower than on the KDM20847 but keeps its 16
        // bits, from 5 to 20.
        QTest::newRow("846 InfoRW") << "K846"
                                    << "InfoRWK846"
                                    << "SPIERR[0]ro TSD[1]ro UV[2]ro ELDEF[3]ro TW[4]ro "
                                       "DATA[20:5]ro";
    }

    void registerLayout_matchesTheChip()
    {
        QFETCH(QString, chip);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        FakeAppletShell shell;
        auto panel = makeParityPanel(chip);
        Register *reg = registerOf(*panel, name);
        // layout() takes a reference, so a register that was not found has to stop the test before
        // the pointer is followed.
        QVERIFY(reg);
        // The whole register is compared as one text, so a field that is renamed, moved, resized
        // or given another flag fails, and the message shows both layouts side by side.
        QCOMPARE(layout(*reg), expected);
    }

    void descriptions_areTheChipsTexts_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("description");
        // the en dash of the chip's texts, not the control character of its 8-bit code
        const QChar dash(0x2013);
        // Four rows share this text, the UV flag of REG05 and of the info register on both chips,
        // so a change to one definition alone shows up.
        const QString underVoltage = QStringLiteral("Under voltage detection ") + dash +
                QStringLiteral(" action taken according to UVact bit");
        QTest::newRow("847 UV") << "K847"
                                << "REG05K847[UV]" << underVoltage;
        QTest::newRow("847 UVW") << "K847"
                                 << "REG05K847[UVW]"
                                 << QStringLiteral("Under-voltage warning ") + dash +
                        QStringLiteral(" UV threshold hit");
        QTest::newRow("847 info UV") << "K847"
                                     << "InfoRWK847[UV]" << underVoltage;
        QTest::newRow("846 UV") << "K846"
                                << "REG05K846[UV]" << underVoltage;
        QTest::newRow("846 info UV") << "K846"
                                     << "InfoRWK846[UV]" << underVoltage;
        QTest::newRow("847 NOP") << "K847"
                                 << "REG00K847[NOP]"
                                 << "NOP register (read/write operation ignored)";
        // The comparison is exact, letter for letter, so these rows must follow the wording,
        // spacing and punctuation of the definitions and not be tidied on their own.
        QTest::newRow("847 OpenDis") << "K847"
                                     << "REG02K847[OpenDis]"
                                     << "When bit is set, Open Coil detection status is flagged, "
                                        "but drivers control remain active for both coils,OpenDis "
                                        "bit setting has higher priority than OpenHiZ bit";
        QTest::newRow("847 StTo") << "K847"
                                  << "REG0BK847[StTo]"
                                  << "Stall time out. Max difference between two successive full "
                                     "step next pulse periods(time-out), after this time the BEMF "
                                     "sample is taken to verify stall";
        QTest::newRow("847 BemfRes") << "K847"
                                     << "REG09K847[BemfRes]"
                                     << "BEMF result ready at <Bemf> register";
        QTest::newRow("847 DEVID") << "K847"
                                   << "REG08K847[DEVID]"
                                   << "Device ID";
        QTest::newRow("846 ELDEF") << "K846"
                                   << "REG05K846[ELDEF]"
                                   << "Eletrical defect Short circuit was detected (at least one "
                                      "of the SHORTij individual bits is set) or Open Coil X or Y "
                                      "was detected";
        QTest::newRow("846 HR") << "K846"
                                << "REG06K846[HR]"
                                << "Hard reset flag 1 indicates a hard reset has occurred";
        QTest::newRow("846 DATA") << "K846"
                                  << "InfoRWK846[DATA]"
                                  << "Data";
    }

    void descriptions_areTheChipsTexts()
    {
        QFETCH(QString, chip);
        QFETCH(QString, spec);
        QFETCH(QString, description);
        FakeAppletShell shell;
        auto panel = makeParityPanel(chip);
        // specName() takes the register's part of the binding, REG05K847 from "REG05K847[UV]",
        // which is the name the bindings are kept under.
        Register *reg = registerOf(*panel, Applet::specName(spec));
        QVERIFY(reg);
        // From "REG05K847[UV]" the section after the bracket is "UV]", and dropping the last
        // character leaves "UV".
        const QString field = spec.section(QLatin1Char('['), 1).chopped(1);
        const QPair<int, int> place = fieldPlace(*reg, field);
        // The first number of the place serves as a bit index in the next step, so a negative one,
        // for a field that was not found, must end the test here.
        QVERIFY(place.first >= 0);
        // Descriptions are held by the bits of a register, not by a field object, so the text is
        // read from the bit where the field's place begins.
        QCOMPARE(reg->bit(place.first)->description(), description);
    }

    void definitionTexts_holdNoControlCharacter_data()
    {
        QTest::addColumn<QString>("applet");
        for (const char *name : {"SpiK847", "SpiK846", "SpiK844", "SpiK841", "ProfileMotion",
                                 "Characteristic", "SpiRaw"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void definitionTexts_holdNoControlCharacter()
    {
        QFETCH(QString, applet);
        FakeAppletShell shell;
        std::unique_ptr<Applet> made;
        if (applet == QLatin1String("SpiK847"))
            made = std::make_unique<SpiK847>();
        else if (applet == QLatin1String("SpiK846"))
            made = std::make_unique<SpiK846>();
        else if (applet == QLatin1String("SpiK844"))
            made = std::make_unique<SpiK844>();
        else if (applet == QLatin1String("SpiK841"))
            made = std::make_unique<SpiK841>();
        else if (applet == QLatin1String("ProfileMotion"))
            made = std::make_unique<ProfileMotion>();
        else if (applet == QLatin1String("Characteristic"))
            made = std::make_unique<Characteristic>();
        else
            made = std::make_unique<SpiRaw>();
        // The applets are built directly here, so initialize() has to be called by the test, and
        // it must succeed before the bindings are read.
        QVERIFY(made->initialize());
        QStringList texts;
        const QStringList names = made->bindingNames();
        // With no bindings the loops below would have nothing to look at and the test would pass
        // for the wrong reason.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            const Binding *bound = made->binding(name);
            // The register and the variable are looked at by their pointers, not by the kind of
            // the binding, so whichever is present adds its texts.
            if (bound->reg) {
                texts << bound->reg->name() << bound->reg->definition();
                // The loop goes over bits, not fields, so a description held by any bit is read. A
                // repeated text does no harm to the search.
                for (int i = 0; i < bound->reg->width(); ++i)
                    texts << bound->reg->bit(i)->name() << bound->reg->bit(i)->description();
            }
            if (bound->var) {
                // The value is decoded as UTF-8 before the search. Read byte by byte, the en dash
                // E2 80 93 would seem to contain U+0080 and U+0093, both control characters.
                texts << bound->var->name() << bound->var->description()
                      << QString::fromUtf8(bound->var->bytes());
                for (const QString &key : bound->var->attributeKeys())
                    texts << bound->var->attribute(key);
            }
        }
        // std::as_const keeps the loop from detaching the list, that is, from copying it when its
        // data is shared.
        for (const QString &text : std::as_const(texts)) {
            const QChar found = controlCharacterIn(text);
            // The code is shown with four hexadecimal digits, as U+0096, because the character
            // itself would not be visible in the message. The text goes in last, so a %1 or %2
            // inside it is not taken for a place marker.
            QVERIFY2(found.isNull(),
                     qPrintable(QStringLiteral("U+%1 in \"%2\"")
                                        .arg(found.unicode(), 4, 16, QLatin1Char('0'))
                                        .arg(text)));
        }
    }

    // The layouts above imply these differences, but here they stand as rules of their own, so
    // that aligning the two chips' definitions breaks a test that names what was lost.
    void chipDifferences_areKept()
    {
        FakeAppletShell shell;
        auto k846 = makeParityPanel(QStringLiteral("K846"));
        QVERIFY(!registerOf(*k846, QStringLiteral("REG01K846"))
                         ->hasField(QStringLiteral("NXTfilter")));
        QVERIFY(!registerOf(*k846, QStringLiteral("InfoRWK846"))
                         ->hasField(QStringLiteral("BemfRes")));
        QVERIFY(!k846->binding(QStringLiteral("REG03K846")));
        auto k847 = makeParityPanel(QStringLiteral("K847"));
        // The field that must be absent on one chip must be found on the other, which shows that
        // hasField() can answer yes and that the refusals above mean something.
        QVERIFY(registerOf(*k847, QStringLiteral("InfoRWK847"))
                        ->hasField(QStringLiteral("BemfRes")));
    }

    void variables_haveTheirDefaultsAndLimits_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::newRow("KDM20847") << "K847";
        QTest::newRow("KDM20846") << "K846";
    }

    void variables_haveTheirDefaultsAndLimits()
    {
        QFETCH(QString, chip);
        FakeAppletShell shell;
        auto panel = makeParityPanel(chip);
        // The defaults are read before the first set(), as the steps below change the same panel.
        QCOMPARE(panel->get(QStringLiteral("NXTFreqVal")).toDouble(), 1000.0);
        QCOMPARE(panel->get(QStringLiteral("BurstVal")).toDouble(), 1.0);
        QCOMPARE(panel->get(QStringLiteral("ERRBext")).toDouble(), 0.0);
        QCOMPARE(panel->get(QStringLiteral("NXTPulse")).toDouble(), 0.0);
        // the burst count keeps its value when refused
        QVERIFY(panel->set(QStringLiteral("BurstVal"), 250));
        // The two refused values lie just outside the limits: 0 is below the default of 1, and
        // 10000001 is one above the largest value, which is accepted further down.
        QVERIFY(!panel->set(QStringLiteral("BurstVal"), 0));
        QVERIFY(!panel->set(QStringLiteral("BurstVal"), 10000001));
        // Still 250 after both attempts shows that set() refuses and does not clamp; clamping
        // would have left a limit here instead.
        QCOMPARE(panel->get(QStringLiteral("BurstVal")).toDouble(), 250.0);
        QVERIFY(panel->set(QStringLiteral("BurstVal"), 10000000));
        // the frequency has no limits of its own
        QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), 50000));
        // A negative frequency is accepted as well, so code that reads NXTFreqVal cannot rely on
        // the variable to keep it positive.
        QVERIFY(panel->set(QStringLiteral("NXTFreqVal"), -3));
        for (const QString &name : {QStringLiteral("NXTFreqVal"), QStringLiteral("BurstVal"),
                                    QStringLiteral("ERRBext"), QStringLiteral("NXTPulse")}) {
            // These names are known to be bound as variables, since get() has already returned
            // their values, or the defaults would not have matched.
            const Variable *variable = panel->binding(name)->var;
            QCOMPARE(variable->type(), Variable::TypeReal);
            QVERIFY(variable->description().isEmpty());
        }
    }
};

// The macro supplies main(), which creates the application object and runs the slots. The moc
// output is included after it because a class with Q_OBJECT that is declared in a source file
// needs its generated code in the same unit.
QTEST_MAIN(TestDriverDefinitions)
#include "tst_driverdefinitions.moc"
