// The plot UI tests' main, with the built-in notebook settings for the sheets
// that the plot item tests make.
#include "lumo_test.h"

#include "sheet/notebooksettings.h"

#include <QSize>

#include <memory>

namespace {

class ViewServices : public LumoTest::TestServices {
public:
    NotebookSettings* defaultNotebookSettings() override
    {
        if (!mDefaults)
            mDefaults.reset(new NotebookSettings(QSize(96, 96)));
        return mDefaults.get();
    }

private:
    std::unique_ptr<NotebookSettings> mDefaults;
};

}  // namespace

int main(int argc, char** argv)
{
    return LumoTest::runTests<ViewServices>(argc, argv, "kxplotview");
}
