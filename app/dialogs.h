#pragma once

#include <QFileDialog>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace gui {

// What the window asks of the operator through modal dialogs. Tests put in answers of their
// own ("next file name", "next answer") so nothing waits for a click.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // The full name chosen, or nothing when cancelled. `fileName` is where the dialog starts.
    // A sample is loaded; a save says what it saves in `caption`.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& fileName,
                                                const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& caption,
                                                const QString& fileName, const QString& filter) = 0;
    // A modal error box with one "OK" button.
    virtual void showError(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// A dialog given a bare name ("*.chek") starts in the user's documents folder at first, then
// in the folder of the file last loaded or saved through one of these dialogs in this run;
// never in the folder the program was started in (on Windows, its own, which a standard user
// cannot write).
class SystemDialogs final : public Dialogs {
  public:
    std::optional<QString> openFileName(QWidget* parent, const QString& fileName,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& caption,
                                        const QString& fileName, const QString& filter) override;
    void showError(QWidget* parent, const QString& caption, const QString& text) override;

  private:
    std::optional<QString> run(QWidget* parent, const QString& caption, const QString& fileName,
                               const QString& filter, QFileDialog::AcceptMode mode);
    QString folder_; // where a bare name starts; the documents folder until a file is chosen
};

// The user's documents folder, or the home folder where there is none.
QString documentsFolder();

// The file dialog SystemDialogs runs, made but not yet shown: Qt's own dialog with its
// columns in Russian, in `folder` where `fileName` has none of its own. Tests show it and
// read it.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const QString& caption,
                                            const QString& fileName, const QString& filter,
                                            QFileDialog::AcceptMode mode,
                                            const QString& folder = {});

} // namespace gui
