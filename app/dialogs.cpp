#include "dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

std::optional<QString> runFileDialog(QWidget* parent, const QString& fileName,
                                     const QString& filter, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, mode == QFileDialog::AcceptOpen
                                   ? QStringLiteral("Загрузить образец чека")
                                   : QStringLiteral("Сохранить образец чека"));
    dialog.setAcceptMode(mode);
    // A typed name is taken as it stands: no extension is added, an existing file is replaced
    // without a question, and a name that does not exist may be given to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(filter);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> SystemDialogs::openFileName(QWidget* parent, const QString& fileName,
                                                   const QString& filter) {
    return runFileDialog(parent, fileName, filter, QFileDialog::AcceptOpen);
}

std::optional<QString> SystemDialogs::saveFileName(QWidget* parent, const QString& fileName,
                                                   const QString& filter) {
    return runFileDialog(parent, fileName, filter, QFileDialog::AcceptSave);
}

void SystemDialogs::showError(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}
