// The window test program. With no arguments it runs every test class; with a
// class name first, that class alone with the remaining Qt Test arguments
// (function names, -v2, ...); with --list it prints "Class function" lines,
// from which the build makes one ctest entry per test function.
#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <vector>

#include "window_test_registry.h"

namespace {

using tarvexo::window_test::TestClasses;

bool IsTestFunction(const QMetaMethod& method) {
  if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
      method.parameterCount() != 0)
    return false;
  const QByteArray name = method.name();
  return name != "initTestCase" && name != "cleanupTestCase" && name != "init" &&
         name != "cleanup" && !name.endsWith("_data");
}

// Class names go without their namespace.
QByteArray ShortName(const QMetaObject* meta) {
  const QByteArray full = meta->className();
  return full.mid(full.lastIndexOf(':') + 1);
}

void ListTestFunctions() {
  for (const auto& testClass : TestClasses()) {
    const QMetaObject* meta = testClass.meta;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      if (IsTestFunction(meta->method(i)))
        std::printf("%s %s\n", ShortName(meta).constData(), meta->method(i).name().constData());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    ListTestFunctions();
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  std::vector<char*> args{argv[0]};
  for (int i = only ? 2 : 1; i < argc; ++i) args.push_back(argv[i]);

  int failures = 0;
  bool ran = false;
  for (const auto& testClass : TestClasses()) {
    if (only && ShortName(testClass.meta) != only) continue;
    ran = true;
    const auto test = testClass.create();
    failures += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  if (!ran) {
    std::fprintf(stderr, "no test class named %s\n", only);
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
