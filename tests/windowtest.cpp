#include "windowtest.h"

#include "services/portfinder.h"

void WindowTest::init() {
    form_ = std::make_unique<gui::TForm1>();
    auto link = std::make_unique<FakeLink>();
    link_ = link.get();
    form_->setPause(link_->pause());
    form_->setClock(link_->clock()); // the times of the bytes that come are the link's
    form_->setSerialLink(std::move(link));
    dialogs_ = {};
    form_->setDialogs(std::make_unique<FakeDialogs>(dialogs_));
    // This machine's own ports would change the sentences: none unless a test adds them.
    control<gui::PortBox>("ComboBox1")->setFinder([] { return services::mergePorts({}, {}); });
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::cleanup() {
    form_.reset();
}

QStringList WindowTest::counters() const {
    return {control<QLabel>("Label7")->text(), control<QLabel>("Label8")->text(),
            control<QLabel>("Label9")->text(), control<QLabel>("Label10")->text()};
}

std::array<gui::TextBox*, 4> WindowTest::memos() const {
    return {control<gui::TextBox>("Memo1"), control<gui::TextBox>("Memo2"),
            control<gui::TextBox>("Memo3"), control<gui::TextBox>("Memo4")};
}

QList<QColor> WindowTest::colors() const {
    QList<QColor> c;
    for (gui::TextBox* m : memos())
        c << m->palette().color(QPalette::Base);
    return c;
}
