// The bottom row of the small dialogs: context help, a stretch, OK, Cancel.
#ifndef KALIX_DIALOGS_OKCANCELROW_H
#define KALIX_DIALOGS_OKCANCELROW_H

class QDialog;
class QHBoxLayout;

// OK is the default button and accepts, Cancel rejects.
QHBoxLayout* makeOkCancelRow(QDialog* dialog);

#endif
