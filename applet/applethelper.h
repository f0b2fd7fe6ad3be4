#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class Applet;

namespace Ui {
class AppletHelper;
}

// The browser and help window of one applet, opened by F1. It reaches everything the applet has
// bound without the applet's own form: a help page of the registers (field by field) and variables
// with a find box, a row that sets, reads and fills any of them by name, a page that runs any
// applet function with up to five parameters, and the register-set files (Export, Import and the
// Configurations list of the files found in the directory list).
class AppletHelper : public QWidget
{
    Q_OBJECT

public:
    AppletHelper(Applet *applet, const QString &title);
    ~AppletHelper() override;

    // Rebuilds the Registers/Variables page when what contains "nodes", the Functions page when it
    // contains "functions".
    void updateHelp(const QString &what);

    // The names to export, from the choice dialog, in *chosen; false when the dialog was
    // cancelled. An applet without names asks nothing and chooses none.
    bool chooseExportNames(QStringList *chosen);
    // Applies a register-set file to the applet, then refreshes the controls and writes every
    // writable name to the board. False (with a message) when the file cannot be read.
    bool applyFile(const QString &path);
    // Lists the applet's register-set files of every directory in the directory list.
    void updateConfigurations();

    Ui::AppletHelper *form() const { return ui; }

signals:
    void signal_update();

private slots:
    void slot_pbUpdateAll_clicked();
    void slot_pbSet_clicked();
    void slot_pbFill0_clicked();
    void slot_pbFill1_clicked();
    void slot_pbGet_clicked();
    void slot_pbRun_clicked();
    void slot_FindInNodes(const QString &text);
    void slot_exportRegistersTo101();
    void slot_importRegistersFrom101();
    void slot_ApplyFile();
    void applet_changed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateNodes();
    void updateFunctions();
    // Gives the value field room for a number of so many characters.
    void fitValueField(int characters);
    void fill(int bit);
    void showResult(const QVariant &result);
    // A failure the user must see: a warning box while someone is there, a log error always.
    void reportFailure(const QString &title, const QString &text);
    QString fileFilter() const;

    QPointer<Applet> m_applet;
    Ui::AppletHelper *ui;
    QString m_page;
    // connected to the applet's changes, which is only while the window is shown
    bool m_following = false;
    // the window was hidden (or never built its page): rebuild the page and rescan the
    // directories when it is shown
    bool m_nodesStale = true;
    bool m_configurationsStale = false;
};
