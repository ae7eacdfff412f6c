#pragma once

#include "app/dialogs.h"
#include "services/messages.h"

#include <QList>
#include <QStringList>

#include <optional>

// Answers the window's dialogs from a queue ("next file name") and records every error box,
// so tests run without anyone clicking.
class FakeDialogs final : public gui::Dialogs {
  public:
    struct Shared {
        QList<std::optional<QString>> nextFileNames; // nullopt: the operator cancels
        QStringList startNames;                      // where each file dialog started
        QStringList captions;                        // each file dialog's caption
        QStringList errors;                          // "caption|text"
    };
    explicit FakeDialogs(Shared& shared) : s_(shared) {}

    std::optional<QString> openFileName(QWidget*, const QString& fileName,
                                        const QString& filter) override {
        s_.captions << texts::loadSampleCaption();
        return answer(fileName, filter);
    }
    std::optional<QString> saveFileName(QWidget*, const QString& caption, const QString& fileName,
                                        const QString& filter) override {
        s_.captions << caption;
        return answer(fileName, filter);
    }
    void showError(QWidget*, const QString& caption, const QString& text) override {
        s_.errors << caption + u'|' + text;
    }

  private:
    std::optional<QString> answer(const QString& fileName, const QString& filter) {
        s_.startNames << fileName + u'|' + filter;
        if (s_.nextFileNames.isEmpty())
            return std::nullopt;
        return s_.nextFileNames.takeFirst();
    }
    Shared& s_;
};
