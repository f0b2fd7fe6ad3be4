// Covers the register read and write of the KDM20846/47 panels: the frame at the chip, the decoding
// into the InfoRW register after reads and writes, the failures and the words the raw SPI panel
// shows.
#include "paritychipmodel.h"
#include "parityframe.h"
#include "parityregisteraccess.h"
#include "spipanelbench.h"

#include <QtTest>

// Each test joins a ParityRegisterAccess to a PanelStub, whose info register takes the decoded
// fields, and to a ParityChipModel that answers the frames behind SpiPanelBench. A call sends one
// word to the model, and the answer is decoded by the kind of access that came before it, so the
// order of reads and writes within a test is part of what it checks. The bench has to be started
// and the panel initialised before the first access. The expected fields are compared as one line
// of text built by info().
Q_DECLARE_METATYPE(ParityChipModel::Chip)

namespace {

// Builds the text from which PanelStub creates its register. The two chips differ in the register
// name and in BemfRes, which sits between TW and DATA on the KDM20847 alone. The arg() call binds
// to the first literal only, before the parts are added together.
QString infoDefinition(ParityChipModel::Chip chip)
{
    const bool k847 = chip == ParityChipModel::Chip::KDM20847;
    const QString name = k847 ? QStringLiteral("InfoRWK847") : QStringLiteral("InfoRWK846");
    return QStringLiteral("@register=%1;"
                          "@field=SPIERR @readonly=1 @descr=SPI error;"
                          "@field=TSD @readonly=1 @descr=Thermal shutdown;"
                          "@field=UV @readonly=1 @descr=Under voltage;"
                          "@field=ELDEF @readonly=1 @descr=Electrical defect;"
                          "@field=TW @readonly=1 @descr=Thermal warning;")
                   .arg(name) +
            (k847 ? QStringLiteral("@field=BemfRes @readonly=1 @descr=BEMF result ready;")
                  : QString()) +
            QStringLiteral("@field=DATA[15:0] @readonly=1 @descr=Data;");
}

// The model and the access class each have their own Chip enum, so the value has to be translated.
// Anything other than KDM20847 becomes KDM20846.
ParityRegisterAccess::Chip accessChip(ParityChipModel::Chip chip)
{
    return chip == ParityChipModel::Chip::KDM20847 ? ParityRegisterAccess::Chip::KDM20847
                                                   : ParityRegisterAccess::Chip::KDM20846;
}

// The decoded fields as "NAME=v" in the register's bit order.
QString info(PanelStub &panel)
{
    QStringList items;
    const QString name = panel.info.name();
    for (const char *field : {"SPIERR", "TSD", "UV", "ELDEF", "TW", "BemfRes", "DATA"}) {
        // The KDM20846 definition has no BemfRes field. Skipping absent fields lets one list serve
        // both chips, and the expected text for that chip then has no BemfRes item.
        if (!panel.info.hasField(QLatin1String(field)))
            continue;
        items << QStringLiteral("%1=%2")
                         .arg(QLatin1String(field))
                         .arg(panel.get(name + '[' + field + ']').toUInt());
    }
    return items.join(' ');
}

} // namespace

class TestParityRegisterAccess : public QObject
{
    Q_OBJECT

private slots:
    void read_register_sendsFrameAndDecodesTheAnswer_data()
    {
        QTest::addColumn<ParityChipModel::Chip>("chip");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("decoded");
        using C = ParityChipModel::Chip;
        const int all = ParityChipModel::TW | ParityChipModel::TSD | ParityChipModel::ELDEF |
                ParityChipModel::UV | ParityChipModel::BemfRes;
        QTest::newRow("KDM20847 quiet") << C::KDM20847 << 0 << 1 << 0x0101
                                        << "SPIERR=0 TSD=0 UV=0 ELDEF=0 TW=0 BemfRes=0 DATA=257";
        // BemfRes is among the status bits given to the model here, yet 0 is expected: the answer
        // to a read does not bring that flag. 0x3D0C splits into the register's content 0x10C,
        // which is DATA=268, and the bits above it, which give TSD, UV, ELDEF and TW.
        QTest::newRow("KDM20847 every flag")
                << C::KDM20847 << all << 12 << 0x3D0C
                << "SPIERR=0 TSD=1 UV=1 ELDEF=1 TW=1 BemfRes=0 DATA=268";
        QTest::newRow("KDM20847 address 33 is 1")
                << C::KDM20847 << 0 << 33 << 0x0101
                << "SPIERR=0 TSD=0 UV=0 ELDEF=0 TW=0 BemfRes=0 DATA=257";
        QTest::newRow("KDM20846 under voltage")
                << C::KDM20846 << int(ParityChipModel::UV) << 5 << 0x2105
                << "SPIERR=0 TSD=0 UV=1 ELDEF=0 TW=0 DATA=261";
    }

    void read_register_sendsFrameAndDecodesTheAnswer()
    {
        QFETCH(ParityChipModel::Chip, chip);
        QFETCH(int, status);
        QFETCH(int, address);
        QFETCH(int, answer);
        QFETCH(QString, decoded);
        SpiPanelBench<ParityChipModel> bench(chip);
        QVERIFY(bench.start());
        // Each of the 32 registers gets a value of its own, so the answer tells which one was
        // addressed. Address 33 wraps round to 1 and therefore has to bring back 0x101, which is
        // 257.
        for (int a = 0; a < 32; ++a)
            bench.bench.chip.presetRegister(a, 0x100 + a);
        bench.bench.chip.setStatus(status);
        PanelStub panel(infoDefinition(chip));
        QVERIFY(panel.initialize());
        ParityRegisterAccess access(&panel, accessChip(chip));

        unsigned int value = 0;
        QVERIFY(access.readRegister(address, &value));
        const quint16 word = ParityFrame::readWord(address);
        // The list holds a single word because the answer to a read comes back in the same
        // exchange, with no follow-up frame.
        QCOMPARE(bench.bench.chip.frames(), QList<quint16>({word}));
        QCOMPARE(value, uint(answer));
        QCOMPARE(info(panel), decoded);
        QVERIFY(access.previousWasRead());
        // the raw SPI panel shows both words
        QCOMPARE(shownSpiWord(*bench.spi, true), quint32(word));
        QCOMPARE(shownSpiWord(*bench.spi, false), quint32(answer));
    }

    void write_afterReadThenAfterWrite_decodesFlagsThenData_data()
    {
        QTest::addColumn<ParityChipModel::Chip>("chip");
        QTest::addColumn<QString>("afterWriteAfterRead");
        using C = ParityChipModel::Chip;
        QTest::newRow("KDM20847") << C::KDM20847
                                  << "SPIERR=0 TSD=1 UV=0 ELDEF=0 TW=1 BemfRes=1 DATA=421";
        QTest::newRow("KDM20846") << C::KDM20846 << "SPIERR=0 TSD=1 UV=0 ELDEF=0 TW=1 DATA=421";
    }

    // The answer to a write means different things depending on the access before it, so the test
    // makes one read and then two writes to the same register, checking the decoded fields after
    // each write.
    void write_afterReadThenAfterWrite_decodesFlagsThenData()
    {
        QFETCH(ParityChipModel::Chip, chip);
        QFETCH(QString, afterWriteAfterRead);
        SpiPanelBench<ParityChipModel> bench(chip);
        QVERIFY(bench.start());
        bench.bench.chip.presetRegister(2, 0x1A5);
        PanelStub panel(infoDefinition(chip));
        QVERIFY(panel.initialize());
        ParityRegisterAccess access(&panel, accessChip(chip));

        unsigned int value = 0;
        QVERIFY(access.readRegister(2, &value));
        // The status is raised after the read, so the flags seen below can only have come from the
        // answer to the write. DATA=421 is the 0x1A5 fetched by the read.
        bench.bench.chip.setStatus(ParityChipModel::TW | ParityChipModel::TSD |
                                   ParityChipModel::BemfRes);
        QVERIFY(access.writeRegister(2, 0x0F0));
        // the flags come from bits 4..0; DATA keeps the read's value
        QCOMPARE(info(panel), afterWriteAfterRead);
        QVERIFY(!access.previousWasRead());

        // The access before this one was a write, so the answer is taken as data: the 0x0F0 stored
        // a moment ago appears as DATA=240, while the flags stay as they were.
        QVERIFY(access.writeRegister(2, 0x00F));
        QCOMPARE(info(panel), QString(afterWriteAfterRead).replace("DATA=421", "DATA=240"));
        QCOMPARE(bench.bench.chip.peekRegister(2), 0x00Fu);
        QCOMPARE(bench.bench.chip.frames(),
                 QList<quint16>({ParityFrame::readWord(2), ParityFrame::writeWord(2, 0x0F0),
                                 ParityFrame::writeWord(2, 0x00F)}));
    }

    void read_failedExchange_logsBothTextsKeepsValueAndCountsAsRead()
    {
        SpiPanelBench<ParityChipModel> bench(ParityChipModel::Chip::KDM20847);
        QVERIFY(bench.start());
        PanelStub panel(infoDefinition(ParityChipModel::Chip::KDM20847));
        QVERIFY(panel.initialize());
        ParityRegisterAccess access(&panel, ParityRegisterAccess::Chip::KDM20847);
        const QString before = info(panel);

        // Refusing one set makes the read fail before the chip sees it. The caller's variable
        // starts at 0xBEEF so that an overwritten value would show.
        bench.bench.chip.refuseSets(1);
        unsigned int value = 0xBEEF;
        QVERIFY(!access.readRegister(3, &value));
        QCOMPARE(value, 0xBEEFu);
        QCOMPARE(info(panel), before);
        QCOMPARE(bench.shell.logTexts(LogType::Failure),
                 QStringList({"SPI data transfer failed", "SpiK847:Spi register read error"}));

        // The next write still decodes as one after a read: the chip never saw the read and
        // answers the register's old content, which lands in the flags, not in DATA.
        bench.bench.chip.presetRegister(3, 0x3FF);
        QVERIFY(access.writeRegister(3, 0));
        // The low five bits of 0x3FF are all set, hence five flags at 1. DATA is still 0 because
        // no answer has filled it yet.
        QCOMPARE(info(panel), QStringLiteral("SPIERR=0 TSD=1 UV=1 ELDEF=1 TW=1 BemfRes=1 DATA=0"));
    }

    void write_failedExchange_logsAndKeepsThePreviousAccess()
    {
        SpiPanelBench<ParityChipModel> bench(ParityChipModel::Chip::KDM20846);
        QVERIFY(bench.start());
        PanelStub panel(infoDefinition(ParityChipModel::Chip::KDM20846));
        QVERIFY(panel.initialize());
        ParityRegisterAccess access(&panel, ParityRegisterAccess::Chip::KDM20846);

        QVERIFY(access.readRegister(1, nullptr));
        // Only the fetching of the answer fails here. A failed write leaves the previous access as
        // a read, whereas a failed read does count as one.
        bench.bench.chip.refuseGets(1);
        QVERIFY(!access.writeRegister(1, 0x155));
        QVERIFY(access.previousWasRead());
        QCOMPARE(bench.shell.logTexts(LogType::Failure),
                 QStringList({"SPI data transfer failed", "SpiK846:Spi register write error"}));
    }

    // The memory of the last access belongs to each ParityRegisterAccess object. A read through
    // one must not change how the other decodes its next write, and a new object starts as if no
    // read had come before.
    void panels_keepTheirOwnPreviousAccess()
    {
        SpiPanelBench<ParityChipModel> bench(ParityChipModel::Chip::KDM20847);
        QVERIFY(bench.start());
        PanelStub panel847(infoDefinition(ParityChipModel::Chip::KDM20847));
        PanelStub panel846(infoDefinition(ParityChipModel::Chip::KDM20846));
        QVERIFY(panel847.initialize());
        QVERIFY(panel846.initialize());
        ParityRegisterAccess access847(&panel847, ParityRegisterAccess::Chip::KDM20847);
        ParityRegisterAccess access846(&panel846, ParityRegisterAccess::Chip::KDM20846);

        QVERIFY(access847.readRegister(1, nullptr));
        QVERIFY(access847.previousWasRead());
        QVERIFY(!access846.previousWasRead());
    }
};

// Supplies main(). The .moc include has to stay with it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestParityRegisterAccess)
#include "tst_parityregisteraccess.moc"
