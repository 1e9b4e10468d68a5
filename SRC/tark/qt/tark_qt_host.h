// The Qt bindings of the hosting frame and the kit clipboard.
#ifndef KALIX_TARK_QT_HOST_H
#define KALIX_TARK_QT_HOST_H

#include "tark/tark_clipboard.h"
#include "tark/tark_host.h"

class QWidget;

namespace Tark {

class Qt_HostingFrame : public HostingFrame {
public:
    Clipboard* clipboard() override;
    // A modal box without parent: a warning for type 1, else information.
    void message(char const* text, char const* title, MessageType type) override;
};

// Offers nothing and keeps nothing.
class Qt_Clipboard : public Clipboard {
public:
    static Qt_Clipboard* instance();

    int provides(char const** formats, unsigned count) const override;
    bool get_data(int handle, MTstream& stream) override;
    void data(DataSource* source) override;
};

// Shows a modal message box over parent (may be null) with plain text.
void show_qt_message(QWidget* parent, char const* text, char const* title, MessageType type);

}  // namespace Tark

#endif
