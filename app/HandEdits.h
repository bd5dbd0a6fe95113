// Hand edits of a rendered mosaic (tiles picked or painted into cells, a new
// grout colour) that are not saved yet, and the question before a command
// discards them.
#pragma once

class QWidget;

// The question, answered Yes or No.
extern const char* const DiscardHandEditsText;

// What is about to discard the edits: opening a project, leaving the
// program, starting a new mosaic (the wizard, whose render replaces every
// tile), or that render itself.
enum class TDiscardBy { Open, Exit, New, Render };

// An edit was made.
void HandEdits_Note();
// The edits are safe or gone: the project was saved, or a render or an
// opened project replaced the mosaic.
void HandEdits_Clear();
bool HandEdits_Unsaved();

// Whether the question must be asked: only with unsaved edits, and a render
// of the wizard does not ask again after "New" asked about the same edits.
bool HandEdits_MustAsk(TDiscardBy by);
// True when the command may go on: nothing unsaved would be lost, or the
// user answered Yes.
bool HandEdits_ConfirmDiscard(QWidget* parent, TDiscardBy by);
