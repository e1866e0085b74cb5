/*
 * A clickable label that toggles a two-valued tag and asks the controller to rewrite the playlist
 * title. Once a controller is set, the tag is kept there.
 */
#include "TRNStatusLine.h"

#include "modplayer.h"

#include <QMouseEvent>

namespace tarnolux {

TRNStatusLine::TRNStatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName("statusLine");
    setTextFormat(Qt::PlainText); // playlist names come from the user
    setCursor(Qt::PointingHandCursor);
}

int TRNStatusLine::tag() const {
    return delegate ? delegate->statusLineTag : tagValue;
}

void TRNStatusLine::setTag(int tag) {
    tagValue = tag;
    if (delegate) delegate->statusLineTag = tag;
}

void TRNStatusLine::setDelegate(modplayer* controller) {
    delegate = controller;
}

void TRNStatusLine::mousePressEvent(QMouseEvent* event) {
    // Any tag other than 1 becomes 1.
    setTag(tag() == 1 ? 2 : 1);
    if (delegate) delegate->setPlaylistwindowTitle();
    event->accept();
}

} // namespace tarnolux
