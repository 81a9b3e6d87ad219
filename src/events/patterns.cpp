// Pattern compression: a bar whose body repeats the body of an earlier bar,
// and is worth a call, becomes a call of the first occurrence. A body runs
// from its bar line to the next boundary; times are waits at this stage.
#include <cstring>
#include <memory>

#include "events/passes.h"

namespace peltrix {

int bar_cost(const Event* bar) {
  int cost = bar->time != 0 ? 1 : 0;
  const Event* prev = bar;
  int last_kind = 128;  // the kind of key 64: a first note of key 64 counts no key change
  int last_vel = 128;   // differs from every velocity
  int last_len = -2;    // no command length yet
  for (const Event* e = bar + 1; !is_boundary(*e); ++e) {
    if (is_note(*e)) {
      const int len = e->value;
      const int c = len == -1 ? -1 : lentbl[len];
      const int count = (e->kind != last_kind) + (e->param != last_vel) + (c != last_len) + (len != c);
      cost += count != 0 ? count : 1;
      last_kind = e->kind;
      last_vel = e->param;
      last_len = c;
    } else {
      last_len = -2;
      if (e->kind != prev->kind) {
        cost += 2;
      } else if (e->kind == EV_CTRL && e->param != prev->param) {
        cost += 2;
      } else {
        cost += 1;
      }
    }
    if (e->time != 0) ++cost;
    prev = e;
  }
  return cost;
}

int same_bar(const Event* a, const Event* b) {
  if (a->kind != b->kind || a->param != b->param || a->time != b->time) return -1;
  for (int k = 1;; ++k) {
    const Event& x = a[k];
    const Event& y = b[k];
    // The later bar may end at a boundary of any kind at the same position.
    if (is_boundary(x)) return is_boundary(y) ? 0 : -1;
    if (x.time != y.time || x.kind != y.kind || x.param != y.param || x.value != y.value) return -1;
  }
}

namespace {

// Two bars are the same exactly when their bar lines agree in wait, kind and
// key shift and their bodies are identical event for event, so a digest of
// that much rules out most pairs before they are compared.
uint32_t bar_digest(const Event* bar) {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
  mix(static_cast<uint32_t>(bar->time));
  mix(bar->kind | (bar->param << 8));
  for (const Event* e = bar + 1; !is_boundary(*e); ++e) {
    mix(static_cast<uint32_t>(e->time));
    mix(e->kind | (e->param << 8));
    mix(static_cast<uint32_t>(e->value));
  }
  return h;
}

// Positions and digests of the bar lines of the list being compressed. A
// list of the default capacity never has more bar lines than these hold;
// only a list that --max-events let grow needs the larger blocks.
int32_t bar_pos_fixed[kWorkCapacity];
uint32_t bar_hash_fixed[kWorkCapacity];
std::unique_ptr<int32_t[]> bar_pos_grown;
std::unique_ptr<uint32_t[]> bar_hash_grown;
int32_t* bar_pos = bar_pos_fixed;
uint32_t* bar_hash = bar_hash_fixed;
int bar_room = kWorkCapacity;

void grow_bars(int bars) {
  const int n = bar_room * 2;
  std::unique_ptr<int32_t[]> pos(new int32_t[static_cast<size_t>(n)]);
  std::unique_ptr<uint32_t[]> hash(new uint32_t[static_cast<size_t>(n)]);
  std::memcpy(pos.get(), bar_pos, static_cast<size_t>(bars) * sizeof(int32_t));
  std::memcpy(hash.get(), bar_hash, static_cast<size_t>(bars) * sizeof(uint32_t));
  bar_pos_grown = std::move(pos);
  bar_hash_grown = std::move(hash);
  bar_pos = bar_pos_grown.get();
  bar_hash = bar_hash_grown.get();
  bar_room = n;
}

}  // namespace

void find_patterns(Event* list) {
  int bars = 0;
  for (int i = 0; !is_end(list[i]); ++i) {
    if (list[i].kind != EV_BAR) continue;
    if (bars == bar_room) grow_bars(bars);
    bar_pos[bars] = i;
    bar_hash[bars++] = bar_digest(&list[i]);
  }
  for (int x = 0; x < bars; ++x) {
    Event* a = &list[bar_pos[x]];
    if (a->kind != EV_BAR || bar_cost(a) <= 5) continue;
    for (int y = x + 1; y < bars; ++y) {
      Event* b = &list[bar_pos[y]];
      if (bar_hash[y] != bar_hash[x] || b->kind != EV_BAR || same_bar(a, b) != 0) continue;
      b->kind = EV_PATT;
      b->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) & 0x7FFFFFFFu);
      a->value = static_cast<int32_t>(static_cast<uint32_t>(a->value) | 0x80000000u);
    }
  }
}

}  // namespace peltrix
