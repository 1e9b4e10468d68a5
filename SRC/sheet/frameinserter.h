// Inserting many frames in linear time. QTextCursor::insertFrame files each
// new frame among its siblings by walking all of them, so a sheet of n
// calculations takes time in n². A frame that arrives in a document
// fragment is filed when the outermost edit block ends, in one pass over
// the document: inside an edit block this inserter costs the same for the
// first frame and the ten thousandth, and builds the same document.
#ifndef KALIX_SHEET_FRAMEINSERTER_H
#define KALIX_SHEET_FRAMEINSERTER_H

#include <QTextDocumentFragment>
#include <QTextFrameFormat>

class QTextCursor;

class FrameInserter {
public:
    // An empty frame of the format at the cursor, whose selection is
    // dropped; the cursor then stands in the frame, as after
    // QTextCursor::insertFrame. The document knows the frame (as
    // currentFrame() or childFrames()) once the edit block ends.
    void insert(QTextCursor& cursor, QTextFrameFormat const& format);

private:
    // The fragment of the last format: the frames of a sheet share a few.
    QTextFrameFormat mFormat;
    QTextDocumentFragment mFragment;
};

#endif
