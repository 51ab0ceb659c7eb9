// The results list's own commands: "Clear List" and the removal of the
// selected row.
#include "app/form1.h"

#include "app/procedure_error.h"
#include "platform/platform.h"

namespace {

const QString ClearLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton7_Click ");
constexpr int DeleteKey = 46;

void removeSelectedResult(Form1& form)
{
    // A long command is at work: leave the list alone.
    if (form.MousePointer() == Form1::PointerHourglass)
        return;
    if (form.results().count() == 0)
        return;
    const int position = form.selectedResultPosition();
    if (position == 0)
        return; // rows but none selected: nothing to remove
    form.results().removeAt(position);
}

} // namespace

void Form1::PushButton7_Click()
{
    // Acts at any time, during a listing run as well: the rows of the archives
    // still to come then start a new list.
    Procedure p(*m_platform.messageBox, ClearLocation);
    p.run(100, [&] { results().clear(); });
}

void Form1::ListView2_DblClick() { removeSelectedResult(*this); }

void Form1::ListView2_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode != DeleteKey)
        return;
    removeSelectedResult(*this);
}
