// Save and Open: the three input texts to and from info.dat.
#include "form1.h"

#include "statefile.h"

#include <QLineEdit>

#include <array>

namespace {

// No folder: the file lies in the working directory of the moment.
constexpr char kStateFile[] = "info.dat";

} // namespace

void Form1::Save()
{
    SaveState(kStateFile, {exp->text().toStdU16String(), lvl->text().toStdU16String(),
                           clvl->text().toStdU16String()});
}

void Form1::Open()
{
    // Setting a text is not typing: the experience box keeps the piece as it is
    // and nothing is recalculated.
    const std::array<QLineEdit*, 3> boxes{exp, lvl, clvl};
    const std::vector<std::u16string> pieces = OpenState(kStateFile);
    for (std::size_t i = 0; i < pieces.size() && i < boxes.size(); ++i) {
        boxes[i]->setText(QString::fromStdU16String(pieces[i]));
    }
}
