#pragma once

#include "dialogs.h"
#include "partview.h"
#include "print/jobprogress.h"
#include "print/printjob.h"
#include "print/seriallink.h"
#include "printrunner.h"
#include "services/exchangelog.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QTimer;

namespace gui {

class BrightnessBox;
class ExchangeLogWindow;
class PortBox;
class PreviewWindow;
class TextBox;

// The file dialog's state between uses: where it starts the next time.
struct FileDialogState {
    QString fileName = QStringLiteral("*.chek");
    QString filter = QStringLiteral("Образец чека (*.chek)");
};

// The main window. Controls bear the names of the layout; each handler gathers what the
// controls hold, hands it to sample/ or print/, and shows the result.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Seams for tests: the serial link, the pause between parts, and the modal dialogs; the
    // clock of the exchange log and the progress bar.
    void setSerialLink(std::unique_ptr<print::SerialLink> link);
    void setPause(print::Pause pause);
    void setDialogs(std::unique_ptr<Dialogs> dialogs);
    void setClock(print::JobClock clock);

    // Whether a print job runs now, beside the window.
    bool printing() const { return runner_.running(); }
    // The last job's exchange log; empty before the first.
    const services::ExchangeLog& exchangeLog() const { return log_; }

    static QString title();

    // Loads a sample file as "Загрузить" does after its dialog: the next open dialog starts
    // there, and a file that cannot be loaded is reported and leaves the sample as it was.
    void loadFile(const QString& path);
    // The preview window, once "Просмотр" has opened it.
    PreviewWindow* preview() const { return preview_; }
    // The exchange log's window, once "Журнал обмена" has opened it.
    ExchangeLogWindow* logWindow() const { return logWindow_; }

    // Handlers.
    void Memo1Change() { memoChange(0); }
    void Memo2Change() { memoChange(1); }
    void Memo3Change() { memoChange(2); }
    void Memo4Change() { memoChange(3); }
    void Memo1KeyPress(unsigned char& key);
    void Schet();
    void Button5Click();
    void Button1Click();
    void ComboBox1Change();
    void N2Click();
    void N3Click();
    void N4Click(); // "Просмотр": the receipt as the printer would get it, beside the window
    void N5Click(); // "Журнал обмена": what went over the line in the last job
    void FormShow();
    void FormClose();

    // Where the open dialog starts next: the folder and name, and the filter.
    const FileDialogState& openDialogState() const { return OpenDialog1; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The controls, by the names of the layout; tests and the accessibility tree find them by
    // their object names.
    TextBox* Memo1;
    TextBox* Memo2;
    TextBox* Memo3;
    TextBox* Memo4;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton8;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QPushButton* Button1;
    QPushButton* Button5;
    PortBox* ComboBox1;
    BrightnessBox* SpinEdit1;
    QStatusBar* StatusBar1;
    QLabel* portPanel;         // StatusBar1 panel 0
    QLabel* statusPanel;       // StatusBar1 panel 1
    QProgressBar* progressBar; // in StatusBar1 while a job runs
    QMenu* N1;
    QAction* N2;
    QAction* N3;
    QAction* N4;
    QAction* N5;
    FileDialogState OpenDialog1;
    FileDialogState SaveDialog1;

    // The window by its regions, in the order they are made: the menu, the four parts, the
    // buttons and fields on the right, the status bar; then the focus order, the handlers,
    // and the window's size fitted to the controls.
    void buildLayout();
    void buildMenu();
    void buildParts(QWidget* controls);
    void buildSidePanel(QWidget* controls);
    void buildStatusBar();
    void setFocusOrder();
    void connectHandlers();
    void fitToControls(const QScrollArea& scroll);

    void memoChange(int part);
    void setStatus(const QString& text);
    void showPort();
    void showFileError(const QString& text);
    void refreshPreview();
    print::PrintRequest sampleToPrint() const;         // brightness and parts, no port
    std::chrono::steady_clock::time_point now() const; // the clock of the seam, or the steady one
    void startJob(print::PrintRequest request);
    void jobEvent(const print::JobEvent& event);
    void jobFinished(const print::PrintOutcome& outcome);
    void showProgress();
    void setProgressFormat(const QString& format); // and the width the text needs

    std::array<PartView, sample::kPartCount> parts_; // parts 1 to 4 in order

    std::unique_ptr<print::SerialLink> CommPortDriver1;
    print::Pause pause_;
    std::unique_ptr<Dialogs> dialogs_;
    bool shown_ = false;
    PreviewWindow* preview_ = nullptr;
    ExchangeLogWindow* logWindow_ = nullptr;
    print::JobClock clock_;
    PrintRunner runner_;
    std::unique_ptr<QObject> inputGuard_; // while a job runs
    services::ExchangeLog log_;
    print::JobProgress progress_;
    QTimer* progressTimer_ = nullptr;
    bool closeAfterJob_ = false;
};

} // namespace gui
