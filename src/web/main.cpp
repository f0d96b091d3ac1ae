// The browser page's program: runs one game after another in the page.
#include "web/page.hpp"

int main() {
  tamblewick::play_in_page();
  return 0;
}
