/*
 * Two file-level flags hold the state: whether unsaved hand edits exist, and whether "New" was
 * already answered Yes for them. A command that would discard the edits calls
 * HandEdits_ConfirmDiscard, which asks only when HandEdits_MustAsk says so. After a Yes to New,
 * the wizard's own render skips the question until another edit is noted or the edits are cleared.
 */
#include "HandEdits.h"

#include "MessageDialogs.h"

const char* const DiscardHandEditsText =
    "The mosaic has tiles or a grout colour changed by hand that are not saved yet.\n"
    "Discard these changes?";

namespace {

bool Unsaved = false;
// "New" was answered Yes for the edits made so far.
bool NewAccepted = false;

} // namespace

void HandEdits_Note()
{
    Unsaved = true;
    // A fresh edit voids an earlier Yes to New, so the wizard's render asks again about the newer
    // edits.
    NewAccepted = false;
}

void HandEdits_Clear()
{
    Unsaved = false;
    NewAccepted = false;
}

bool HandEdits_Unsaved()
{
    return Unsaved;
}

bool HandEdits_MustAsk(TDiscardBy by)
{
    return Unsaved && !(by == TDiscardBy::Render && NewAccepted);
}

bool HandEdits_ConfirmDiscard(QWidget* parent, TDiscardBy by)
{
    if (!HandEdits_MustAsk(by))
        return true;
    const bool yes = MessageDlg(parent, QString::fromLatin1(DiscardHandEditsText), TMsgDlgType::Confirmation,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // Only New records its Yes. After New, MustAsk(Render) is false while MustAsk(Open) stays
    // true, and a Yes to Open, Exit or Render leaves Unsaved set until the caller clears it.
    if (yes && by == TDiscardBy::New)
        NewAccepted = true;
    return yes;
}
