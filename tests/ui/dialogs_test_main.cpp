// The presets dialogs and the About window share one test program.
#include <QApplication>
#include <QTest>

int RunPresetsDialogsTests(int argc, char** argv);
int RunAboutWindowTests(int argc, char** argv);

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int failures = RunPresetsDialogsTests(argc, argv);
  failures += RunAboutWindowTests(argc, argv);
  return failures;
}
