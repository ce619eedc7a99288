// The posting date screens: a prompt that shows a date and asks whether it
// stays, and a dialog that takes a new date as month, day and year. INFEED and
// AMENDER each have their own copy, differing in window numbers, colours and
// keys; `DateDialogOwner` picks the copy.
#pragma once
#include <optional>
#include <string>

#include "common/handover.h"

enum class DateDialogOwner { Amender, Infeed };

enum class DatePromptResult {
    Keep,      // "Keep It": the date stays
    Changed,   // "Change It" and the dialog gave a new date: `date` holds it
    Unchanged, // "Change It", but the dialog was cancelled: the date stays
    Esc,       // INFEED only: Esc on the prompt; the caller hands control to the menu
};

// Shows the date, asks Keep It / Change It and, for Change It, runs the
// dialog. `date` is replaced only when the dialog returns a date.
DatePromptResult CurrentDatePrompt(DateDialogOwner who, HandoverBlock& b, std::string& date);

// The month/day/year dialog; returns the 8-character result (a field with one
// digit keeps its blank), or nothing when the user cancels (INFEED: or Esc).
// A wrong month (not 1..12) beeps and blanks all three fields; a day too large
// for its month (no leap years, no lower limit) beeps and blanks the day and
// year, leaving the month shown but no longer a field: Up on the day field
// then stays there, and the month can be changed again only through Retry.
std::optional<std::string> PostingDateDialog(DateDialogOwner who, HandoverBlock& b);
