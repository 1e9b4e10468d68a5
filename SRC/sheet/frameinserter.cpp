/*
 * Builds an empty frame once in a scratch document, then pastes it as a fragment until the format
 * changes.
 */
#include "sheet/frameinserter.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

void FrameInserter::insert(QTextCursor& cursor, QTextFrameFormat const& format)
{
    if (mFragment.isEmpty() || format != mFormat) {
        QTextDocument source;
        QTextFrame* frame = QTextCursor(&source).insertFrame(format);
        QTextCursor both(&source);
        // One position beyond the contents on both sides, so that the selection takes in the
        // frame's boundary characters.
        both.setPosition(frame->firstPosition() - 1);
        both.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
        mFragment = QTextDocumentFragment(both);
        mFormat = format;
    }
    cursor.clearSelection();
    int const start = cursor.position();
    cursor.insertFragment(mFragment);
    cursor.setPosition(start + 1);
}
