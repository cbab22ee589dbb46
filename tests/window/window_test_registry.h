// The test classes of the window test program. Each *_test.cpp registers its
// class here, so main can run all of them, one of them, or list them for ctest.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace tarvexo::window_test {

struct TestClass {
  const QMetaObject* meta;
  std::function<std::unique_ptr<QObject>()> create;
};

inline std::vector<TestClass>& TestClasses() {
  static std::vector<TestClass> classes;
  return classes;
}

template <typename T>
struct Register {
  Register() {
    TestClasses().push_back({&T::staticMetaObject, [] { return std::make_unique<T>(); }});
  }
};

}  // namespace tarvexo::window_test

#define WINDOW_TEST_CLASS(Class) \
  static const ::tarvexo::window_test::Register<Class> register_##Class
