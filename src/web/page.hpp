#pragma once

namespace tamblewick {

// Plays in the browser page: one run after another, each from the banner,
// with keys from the page and the screen shown in it, until the page
// closes. Every wait for a key hands control back to the page.
void play_in_page();

}  // namespace tamblewick
