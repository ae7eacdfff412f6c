#pragma once

#include "app/dialogs.h"
#include "services/messages.h"

#include <QStringList>

#include <deque>
#include <optional>

// Answers the window's dialogs from a queue ("next file name") and records every error box,
// so tests run without anyone clicking.
class FakeDialogs final : public gui::Dialogs {
  public:
    struct Shared {
        // nullopt: the operator cancels. A deque, as Qt 6.8's QList asserts when one emptied
        // from the front is assigned values whose copy may throw (`nextFileNames = {name}`).
        std::deque<std::optional<QString>> nextFileNames;
        QStringList startNames; // where each file dialog started
        QStringList captions;   // each file dialog's caption
        QStringList errors;     // "caption|text"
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
        std::optional<QString> next;
        if (!s_.nextFileNames.empty()) {
            next.swap(s_.nextFileNames.front());
            s_.nextFileNames.pop_front();
        }
        return next;
    }
    Shared& s_;
};
