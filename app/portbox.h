#pragma once

#include "print/linkerror.h"
#include "services/portfinder.h"

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace gui {

// The port box: "COM1".."COM11" from the start, and the ports found on the machine, found again
// each time the list opens, so an adapter plugged in meanwhile is there and one pulled out is
// gone. The text stays exactly what opens the port; the list shows each entry's description
// beside its name, and gives it as the entry's tool tip and accessible description. A name too
// long for the box shows the part that tells it from the others while the box has no focus.
class PortBox : public QComboBox {
    Q_OBJECT
  public:
    using Finder = std::function<QList<services::FoundPort>()>;

    explicit PortBox(QWidget* parent = nullptr);

    // Where the ports come from; services::knownPorts() unless a test says otherwise.
    void setFinder(Finder finder);
    const Finder& finder() const { return finder_; }
    // Lists the ports afresh; the text in the box and its signals are left alone.
    void refresh();

    void showPopup() override;
    // What the box shows of its text at its present width: the whole name while the operator
    // edits it, else a long one as gui::fittedPortName() cuts it.
    QString shownText() const;

    // Text and description of an entry, as the list shows them.
    static constexpr int kDescriptionRole = Qt::UserRole + 1;

  private:
    void describeCurrent();
    Finder finder_;
    int nameWidth_ = 0; // the widest name: the descriptions start in one column after it
};

} // namespace gui
