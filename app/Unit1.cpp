#include "Unit1.h"

#include "appearance.h"
#include "brightnessbox.h"
#include "elidinglabel.h"
#include "exchangelogwindow.h"
#include "jobinputguard.h"
#include "portbox.h"
#include "preview.h"
#include "radiopairkeys.h"
#include "services/files.h"
#include "services/messages.h"
#include "services/samplefile.h"
#include "textbox.h"

#include "print/serialport.h"
#include "sample/chekfile.h"
#include "sample/receipt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace gui {

namespace {

// The layout is given for 96 dots per inch, in pixels.
constexpr QSize kControlsSize{657, 484};

template <class Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect r,
              bool wordWrap = false) {
    auto* l = place(new QLabel(text, parent), name, r.x(), r.y(), r.width(), r.height());
    l->setFocusPolicy(Qt::NoFocus);
    l->setWordWrap(wordWrap);
    // A one-line label grows to its text from its top left corner, so that no text is cut off
    // where the font is wider than the one the layout was drawn with.
    if (!wordWrap)
        l->resize(std::max(r.width(), l->fontMetrics().horizontalAdvance(text) + 1), r.height());
    return l;
}

// A fixed-pitch font with Cyrillic letters for the parts. On Windows the layout's faces are
// bitmap fonts, and Qt takes a character a face lacks from the next family named: a Fixedsys
// without Cyrillic (any but a Russian Windows) leaves the parts to TrueType Courier New,
// fixed-pitch on every Windows, and not to a proportional face. Last comes the face of the
// Linux setup, which wine sees.
QFont memoFont(int pixelHeight) {
    return layoutFont({QStringLiteral("Fixedsys"), QStringLiteral("Courier New")},
                      "DejaVu Sans Mono", QFont::TypeWriter, pixelHeight);
}

// The names of each part's controls: its box, its two font buttons, its text, the caption of
// its count and the count.
struct PartNames {
    const char* box;
    const char* tall;
    const char* normal;
    const char* memo;
    const char* caption;
    const char* counter;
};
constexpr PartNames kPartNames[sample::kPartCount] = {
    {"GroupBox1", "RadioButton1", "RadioButton2", "Memo1", "Label12", "Label7"},
    {"GroupBox2", "RadioButton3", "RadioButton4", "Memo2", "Label13", "Label8"},
    {"GroupBox3", "RadioButton5", "RadioButton6", "Memo3", "Label14", "Label9"},
    {"GroupBox4", "RadioButton7", "RadioButton8", "Memo4", "Label15", "Label10"},
};

// Where they stand: the box among the controls; in it the text's height and its font's, the
// caption with its text, and the count's top left corner (the layout's count is 12 by 13). The
// font buttons and the text's left, top and width are the same in every box.
struct PartPlaces {
    QRect box;
    int memoHeight;
    int fontHeight;
    QRect caption;
    const char* captionText;
    QPoint counter;
};
constexpr PartPlaces kPartPlaces[sample::kPartCount] = {
    {{16, 40, 257, 185}, 97, 15, {16, 160, 118, 13}, "Количество символов -", {144, 160}},
    {{16, 232, 257, 241}, 153, 11, {16, 208, 121, 13}, "Количество символов  -", {149, 208}},
    {{280, 40, 249, 185}, 97, 11, {19, 160, 118, 13}, "Количество символов -", {149, 160}},
    {{280, 232, 249, 241}, 153, 11, {19, 212, 118, 13}, "Количество символов -", {149, 212}},
};

// The progress bar's width in the status bar: 120 pixels, or as much as its text needs in this
// style at 100 %, so that "…, затем окно закроется" is read whole.
constexpr int kProgressWidth = 120;

int progressWidth(const QProgressBar& bar) {
    QStyleOptionProgressBar option;
    option.initFrom(&bar);
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.progress = bar.maximum();
    option.textVisible = true;
    option.textAlignment = bar.alignment();
    option.text = QString(bar.format()).replace(QLatin1String("%p"), QStringLiteral("100"));
    const int text = bar.fontMetrics().horizontalAdvance(option.text);
    // Where the style puts the text, and how much of the bar it leaves to the bar itself.
    const auto fits = [&](int width) {
        option.rect = QRect(0, 0, width, bar.height());
        const QRect label = bar.style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, &bar);
        const QRect groove =
            bar.style()->subElementRect(QStyle::SE_ProgressBarGroove, &option, &bar);
        return label.width() >= text + 2 * bar.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) &&
               groove.width() >= kProgressWidth / 2;
    };
    int width = kProgressWidth;
    while (!fits(width) && width < 4 * kProgressWidth)
        width += 4;
    return width;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), CommPortDriver1(std::make_unique<print::SerialPort>()),
      pause_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }),
      dialogs_(std::make_unique<SystemDialogs>()) {
    setObjectName(QStringLiteral("Form1"));
    buildLayout();
}

TForm1::~TForm1() {
    // A job still running sends its receipt to the end before the port goes.
    if (printing()) {
        runner_.wait();
        QApplication::restoreOverrideCursor();
    }
}

QString TForm1::title() {
    return QStringLiteral("Талир-100 - ПЕЧАТЬ");
}

void TForm1::setSerialLink(std::unique_ptr<print::SerialLink> link) {
    CommPortDriver1 = std::move(link);
}

void TForm1::setPause(print::Pause pause) {
    pause_ = std::move(pause);
}

void TForm1::setDialogs(std::unique_ptr<Dialogs> dialogs) {
    dialogs_ = std::move(dialogs);
}

void TForm1::setClock(print::JobClock clock) {
    clock_ = std::move(clock);
}

void TForm1::buildLayout() {
    setWindowTitle(title());
    setWindowIcon(programIcon());
    // System menu and minimise box, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Liberation Sans has the narrow metrics the layout was drawn for.
    setFont(layoutFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")},
                       "Liberation Sans", QFont::SansSerif, 11));
    buildMenu();

    // The controls keep their places when the frame is resized; a frame too small for them
    // gets scroll bars.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // a Tab stop of its own would show nothing focused
    scroll->setWidgetResizable(false);
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("Controls"));
    controls->setFixedSize(kControlsSize);
    scroll->setWidget(controls);
    setCentralWidget(scroll);

    buildParts(controls);
    buildSidePanel(controls);
    buildStatusBar();
    setFocusOrder();
    connectHandlers();
    fitToControls(*scroll);
}

void TForm1::buildMenu() {
    N1 = menuBar()->addMenu(QStringLiteral("Образец чека"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setFont(font()); // a popup takes no font from its window: the texts' size, not the theme's
    N2 = N1->addAction(QStringLiteral("Загрузить"), this, &TForm1::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N3 = N1->addAction(QStringLiteral("Сохранить"), this, &TForm1::N3Click);
    N3->setObjectName(QStringLiteral("N3"));
    N4 = N1->addAction(QStringLiteral("Просмотр"), this, &TForm1::N4Click);
    N4->setObjectName(QStringLiteral("N4"));
    N5 = N1->addAction(texts::logWindowTitle(), this, &TForm1::N5Click);
    N5->setObjectName(QStringLiteral("N5"));
}

void TForm1::buildParts(QWidget* controls) {
    const QString advice = QStringLiteral("В строке не более 16 символов");
    label(controls, "Label1", advice, {24, 16, 161, 13});
    label(controls, "Label18", advice, {280, 16, 161, 13});

    QRadioButton* tall[sample::kPartCount] = {};
    QRadioButton* normal[sample::kPartCount] = {};
    TextBox* memos[sample::kPartCount] = {};
    QLabel* counters[sample::kPartCount] = {};
    const auto& sample = sample::defaultSample();
    for (int i = 0; i < sample::kPartCount; ++i) {
        const PartNames& n = kPartNames[i];
        const PartPlaces& p = kPartPlaces[i];
        auto* box = new QGroupBox(QStringLiteral("%1 часть чека").arg(i + 1), controls);
        place(box, n.box, p.box.x(), p.box.y(), p.box.width(), p.box.height());
        // The two buttons of one box are one exclusive pair; none is checked until shown.
        tall[i] =
            place(new QRadioButton(QStringLiteral("шрифт высокий"), box), n.tall, 16, 24, 113, 17);
        normal[i] = place(new QRadioButton(QStringLiteral("шрифт обычный"), box), n.normal, 128, 24,
                          113, 17);
        new RadioPairKeys(tall[i], normal[i], box);
        auto* memo = place(new TextBox(box), n.memo, 16, 48, 193, p.memoHeight);
        memo->setFont(memoFont(p.fontHeight));
        memo->setAccessibleName(box->title());
        memo->setText(sample[static_cast<std::size_t>(i)]);
        memo->moveCursor(QTextCursor::Start);
        label(box, n.caption, QString::fromUtf8(p.captionText), p.caption);
        // Wider than the layout's 12 pixels, so that a count of three digits fits.
        counters[i] = label(box, n.counter, QString::number(memo->characterCount()),
                            {p.counter, QSize(40, 13)});
        // A screen reader hears the count itself as the name (QLabel gives its text as long
        // as no name is set, and tells of each change); what it counts is the description.
        counters[i]->setAccessibleDescription(
            QStringLiteral("%1: количество символов").arg(box->title()));
        memos[i] = memo;
    }
    Memo1 = memos[0];
    Memo2 = memos[1];
    Memo3 = memos[2];
    Memo4 = memos[3];
    RadioButton1 = tall[0];
    RadioButton2 = normal[0];
    RadioButton3 = tall[1];
    RadioButton4 = normal[1];
    RadioButton5 = tall[2];
    RadioButton6 = normal[2];
    RadioButton7 = tall[3];
    RadioButton8 = normal[3];
    Label7 = counters[0];
    Label8 = counters[1];
    Label9 = counters[2];
    Label10 = counters[3];
    for (std::size_t i = 0; i < parts_.size(); ++i)
        parts_[i] = {memos[i], tall[i], counters[i]};
}

void TForm1::buildSidePanel(QWidget* controls) {
    Button5 =
        place(new QPushButton(QStringLiteral("Проверить"), controls), "Button5", 552, 48, 75, 25);
    auto* portLabel = label(controls, "Label20", QStringLiteral("СОМ порт"), {560, 184, 50, 13});
    ComboBox1 = place(new PortBox(controls), "ComboBox1", 552, 208, 73, 21); // "COM1".."COM11"
    ComboBox1->setEditable(true);
    ComboBox1->setCurrentIndex(0);
    portLabel->setBuddy(ComboBox1);
    auto* brightnessLabel =
        label(controls, "Label4", QStringLiteral("Яркость  печати"), {536, 264, 49, 26}, true);
    SpinEdit1 = place(new BrightnessBox(controls), "SpinEdit1", 589, 264, 44, 22);
    SpinEdit1->setAccessibleName(QStringLiteral("Яркость печати"));
    brightnessLabel->setBuddy(SpinEdit1);
    Button1 =
        place(new QPushButton(QStringLiteral("Печать"), controls), "Button1", 544, 328, 89, 25);
}

void TForm1::buildStatusBar() {
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    auto* port = new ElidingLabel(StatusBar1);
    port->setCut(ElidingLabel::Cut::PortName);
    portPanel = port;
    portPanel->setObjectName(QStringLiteral("PortPanel"));
    // As with the counters: the panel's text is its accessible name, what it is the description.
    // Plain text, so that a port name or a sentence with "<" is shown and read as it stands.
    portPanel->setAccessibleDescription(QStringLiteral("Порт"));
    portPanel->setTextFormat(Qt::PlainText);
    portPanel->setFixedWidth(50);
    statusPanel = new ElidingLabel(StatusBar1);
    statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel->setAccessibleDescription(QStringLiteral("Состояние"));
    statusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(portPanel);
    StatusBar1->addWidget(statusPanel, 1);
    // The job's course, shown only while it runs; no taller than the panels, so the status bar
    // keeps its height.
    progressBar = new QProgressBar(StatusBar1);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setAccessibleName(texts::progressName());
    progressBar->setRange(0, 100);
    progressBar->setFixedWidth(kProgressWidth);
    progressBar->setMaximumHeight(statusPanel->sizeHint().height());
    StatusBar1->addPermanentWidget(progressBar);
    progressBar->hide();
    // Moves the bar on between the job's reports, through a pause and a wait.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &TForm1::showProgress);
}

void TForm1::setFocusOrder() {
    // The buttons and fields on the right, then the four parts.
    QWidget* order[] = {Button5, ComboBox1,    SpinEdit1,    Button1, RadioButton1, RadioButton2,
                        Memo1,   RadioButton3, RadioButton4, Memo2,   RadioButton5, RadioButton6,
                        Memo3,   RadioButton7, RadioButton8, Memo4};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TForm1::connectHandlers() {
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TForm1::Memo1Change);
    connect(Memo2, &QPlainTextEdit::textChanged, this, &TForm1::Memo2Change);
    connect(Memo3, &QPlainTextEdit::textChanged, this, &TForm1::Memo3Change);
    connect(Memo4, &QPlainTextEdit::textChanged, this, &TForm1::Memo4Change);
    Memo1->onKeyPress = [this](unsigned char& key) { Memo1KeyPress(key); };
    for (TextBox* memo : {Memo1, Memo2, Memo3, Memo4})
        memo->onPasteCut = [this](int lines) { setStatus(texts::pastedLinesCut(lines)); };
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::ComboBox1Change);
}

void TForm1::fitToControls(const QScrollArea& scroll) {
    // The layout's client area, grown by what this style's menu and status bars take beyond it:
    // as their hints say, then by what the placed layout still leaves short (under Windows'
    // style the status bar is taller than its hint, and the controls got scroll bars).
    resize(kControlsSize.width(), kControlsSize.height() + menuBar()->sizeHint().height() +
                                      StatusBar1->sizeHint().height());
    layout()->activate();
    resize(size() + kControlsSize - scroll.maximumViewportSize());
    keepOnScreen(*this); // on a small or scaled screen, the controls scroll
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame({}, size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::setStatus(const QString& text) {
    statusPanel->setText(text);
    // A reason with its remedy may be wider than the window: the tool tip shows it whole, and
    // the log's window where it can be copied.
    statusPanel->setToolTip(text);
    if (logWindow_)
        logWindow_->showStatus(text);
}

void TForm1::memoChange(int part) {
    parts_[static_cast<std::size_t>(part)].showCount();
    setStatus(texts::statusCheckCaret());
}

void TForm1::Memo1KeyPress(unsigned char& key) {
    if (key >= 'a' && key <= 'z')
        key = static_cast<unsigned char>(key - 'a' + 'A');
}

void TForm1::Schet() {
    for (const PartView& part : parts_)
        part.showCount();
}

void TForm1::Button5Click() {
    std::array<sample::PartCaret, sample::kPartCount> carets;
    for (std::size_t i = 0; i < parts_.size(); ++i)
        carets[i] = parts_[i].caret();
    const sample::CheckResult result = sample::checkSample(carets);
    if (result.lengthError) {
        dialogs_->showError(this, QStringLiteral("Error"), texts::lengthError(*result.lengthError));
        return;
    }
    if (const QString misprints = texts::misprintReport(result); !misprints.isEmpty())
        dialogs_->showError(this, title(), misprints);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const bool good = result.caretInPlace[i] && result.misprints[i].empty();
        // The normal colour first, then the verdict, as the check has always done it: whoever
        // watches the box's palette (a screen reader, a test) sees each verdict given anew.
        parts_[i].memo->setColor(TextBox::normalColor());
        parts_[i].memo->setColor(good ? QColor(0, 255, 0) : QColor(255, 0, 0));
    }
    setStatus(texts::checkStatus(result));
}

void TForm1::showPort() {
    // The panel is 50 pixels wide; a longer name is there in full as its tool tip.
    portPanel->setText(ComboBox1->currentText());
    portPanel->setToolTip(ComboBox1->currentText());
}

void TForm1::ComboBox1Change() {
    showPort();
    setStatus({});
}

print::PrintRequest TForm1::sampleToPrint() const {
    // What "Печать" takes from the controls as they stand; the port is the job's own.
    print::PrintRequest request;
    request.brightness = SpinEdit1->value();
    for (std::size_t i = 0; i < parts_.size(); ++i)
        request.parts[i] = parts_[i].printPart();
    return request;
}

void TForm1::Button1Click() {
    if (printing())
        return; // a press that came past the dropped input: a screen reader's action
    setStatus({});
    showPort();                 // the job closes the port before it opens it
    SpinEdit1->interpretText(); // a value still being typed counts, brought into range

    print::PrintRequest request = sampleToPrint();
    request.portName = ComboBox1->currentText().toStdString();
    startJob(std::move(request));
}

std::chrono::steady_clock::time_point TForm1::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void TForm1::startJob(print::PrintRequest request) {
    log_ = services::ExchangeLog(QString::fromStdString(request.portName),
                                 QDateTime::currentDateTime());
    progress_ = print::JobProgress(request);
    // The job runs beside the window for its whole length, pauses included: the window
    // repaints and answers meanwhile, and what the operator clicks or types into it is dropped.
    inputGuard_ = std::make_unique<JobInputGuard>(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setProgressFormat(QStringLiteral("%p%"));
    progressBar->setValue(0);
    progressBar->show();
    progressTimer_->start();
    runner_.start(*CommPortDriver1, pause_, std::move(request), clock_,
                  {[this](const print::JobEvent& e) { jobEvent(e); },
                   [this](const print::PrintOutcome& outcome) { jobFinished(outcome); },
                   // No window to tell it in any more: the terminal, or the session's log.
                   [](const print::PrintOutcome& outcome) {
                       const QString line = QStringLiteral("chekprint: ") +
                                            texts::endedAfterTheJob(texts::printStatus(outcome)) +
                                            u'\n';
                       std::fputs(line.toUtf8().constData(), stderr);
                   }});
}

void TForm1::jobEvent(const print::JobEvent& event) {
    progress_.add(event, now());
    showProgress();
    log_.add(event);
    if (event.kind == print::JobEvent::Kind::Open && event.ok)
        setStatus(texts::statusPortConnected());
    if (logWindow_)
        logWindow_->showLog(log_);
}

void TForm1::setProgressFormat(const QString& format) {
    progressBar->setFormat(format);
    progressBar->setFixedWidth(progressWidth(*progressBar));
}

void TForm1::showProgress() {
    progressBar->setValue(progress_.percent(now()));
}

void TForm1::jobFinished(const print::PrintOutcome& outcome) {
    progressTimer_->stop();
    progressBar->hide();
    inputGuard_.reset();
    QApplication::restoreOverrideCursor();
    const QStringList found = services::portsToName(outcome.error, ComboBox1->finder());
    const QString status = texts::printStatus(outcome, found);
    log_.finish(outcome, status);
    // The job's own sentence first, then what the replies say where a part had none.
    const QString replies = texts::verdictShort(log_.verdict());
    setStatus(replies.isEmpty() ? status : status + u' ' + replies);
    // The panel is too narrow for the reason: its tool tip carries the name and the reason.
    if (const QString reason = texts::linkReason(outcome.error, found); !reason.isEmpty())
        portPanel->setToolTip(ComboBox1->currentText() + u'\n' + reason);
    if (logWindow_)
        logWindow_->showLog(log_);
    if (closeAfterJob_)
        close();
}

void TForm1::showFileError(const QString& text) {
    dialogs_->showError(this, title(), text);
}

void TForm1::N3Click() {
    sample::PartTexts sampleTexts;
    for (std::size_t i = 0; i < parts_.size(); ++i)
        sampleTexts[i] = parts_[i].memo->text();
    if (const auto part = sample::partWithTooManyLines(sampleTexts)) {
        showFileError(texts::tooManyLinesToSave(*part));
        return;
    }
    const auto name = dialogs_->saveFileName(this, texts::saveSampleCaption(), SaveDialog1.fileName,
                                             SaveDialog1.filter);
    if (!name)
        return;
    SaveDialog1.fileName = *name;
    if (const auto error = services::writeWholeFile(*name, sample::writeChek(sampleTexts)))
        showFileError(texts::saveFailed(*name, *error));
}

void TForm1::N2Click() {
    const auto name = dialogs_->openFileName(this, OpenDialog1.fileName, OpenDialog1.filter);
    if (!name)
        return; // the sample stays as it is
    loadFile(*name);
}

void TForm1::loadFile(const QString& path) {
    OpenDialog1.fileName = QFileInfo(path).absoluteFilePath(); // where the next load starts
    // All or nothing: the sample is replaced only by a file that was read without error.
    const services::SampleFile loaded = services::loadSampleFile(path);
    if (loaded.fileError) {
        showFileError(texts::loadFailed(path, *loaded.fileError));
        return;
    }
    if (loaded.badCountLine) {
        showFileError(texts::badCountLine(*loaded.badCountLine));
        return;
    }
    if (loaded.longLine > 0) {
        showFileError(texts::sampleLineTooLong(path, loaded.longLine));
        return;
    }
    for (std::size_t i = 0; i < parts_.size(); ++i)
        parts_[i].memo->setText(loaded.parts[i]); // the caret ends behind the last line
    Schet();
    setStatus(texts::statusReady());
}

void TForm1::N4Click() {
    const bool first = !preview_;
    if (first) {
        preview_ = new PreviewWindow(this, [this]() -> Dialogs& { return *dialogs_; });
        // Followed only while it is open: a closed preview costs typing nothing.
        for (const PartView& part : parts_) {
            connect(part.memo, &QPlainTextEdit::textChanged, this, &TForm1::refreshPreview);
            connect(part.tall, &QRadioButton::toggled, this, &TForm1::refreshPreview);
        }
        connect(SpinEdit1, &QSpinBox::valueChanged, this, &TForm1::refreshPreview);
    }
    preview_->show();
    refreshPreview();
    if (first)
        preview_->placeBeside(*this); // sized by the receipt it shows
    preview_->raise();
}

void TForm1::N5Click() {
    if (!logWindow_) {
        logWindow_ = new ExchangeLogWindow(this, [this]() -> Dialogs& { return *dialogs_; });
        logWindow_->showStatus(statusPanel->text());
        placeBeside(*logWindow_, *this, logWindow_->size());
    }
    logWindow_->showLog(log_);
    logWindow_->show();
    logWindow_->raise();
}

void TForm1::refreshPreview() {
    if (!preview_ || !preview_->isVisible())
        return;
    preview_->showRequest(sampleToPrint());
}

void TForm1::FormShow() {
    // The tall parts' buttons first, then the normal ones: RadioButton1, RadioButton5,
    // RadioButton4, RadioButton8 for the fonts at start.
    const std::array<QRadioButton*, sample::kPartCount> normal{RadioButton2, RadioButton4,
                                                               RadioButton6, RadioButton8};
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (sample::kTallAtStart[i])
            parts_[i].tall->setChecked(true);
    }
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (!sample::kTallAtStart[i])
            normal[i]->setChecked(true);
    }
}

void TForm1::FormClose() {
    CommPortDriver1->close();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A job is never cut inside its stream: the printer would read the next receipt as text.
    // The window closes once the job is over and the port closed.
    if (printing()) {
        closeAfterJob_ = true;
        setProgressFormat(texts::progressThenClose());
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The preview and the log go with the window, whatever closed it (its button, a signal, a
    // logout), so that the program ends on every platform: on Wayland they would otherwise
    // stay, and the program with them.
    for (QWidget* companion :
         {static_cast<QWidget*>(preview_), static_cast<QWidget*>(logWindow_)}) {
        if (companion)
            companion->close();
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The window has no maximise box, but some window managers offer maximising all the same
    // (a double click on the title bar): the layout is fixed, so undo it.
    static constexpr Qt::WindowStates kRefused = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kRefused))
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~kRefused); });
}

} // namespace gui
