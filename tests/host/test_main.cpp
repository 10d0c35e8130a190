// The bot runs with a Qt application object; so do its tests, so that Qt SQL finds its driver plugins
// exactly as the bot does.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
