#include "web/page.hpp"

int main() {
  tamblewick::play_in_page();
  return 0;
}
