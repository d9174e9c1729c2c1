#include <cstdio>

int main() {
  std::puts("Refloom 20");
  return 0;
}
