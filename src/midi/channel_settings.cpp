#include "midi/channel_settings.h"

#include <algorithm>
#include <map>

#include "driver/controllers.h"
#include "driver/lengths.h"

namespace peltrix {
namespace {

// The kind a setting is told as: its controller number, -1 the program, -2 the bend.
int setting_kind(const Event& e) { return e.kind == EV_VOICE ? -1 : e.kind == EV_BEND ? -2 : e.param; }

}  // namespace

bool is_channel_setting(const Event& e) {
  return e.kind == EV_VOICE || e.kind == EV_BEND || (e.kind == EV_CTRL && follows_channel(e.param));
}

void log_chunk(const TrackChannels& track, int chunk, ChannelSettingsLog& log) {
  for (int ch = 0; ch < 16; ++ch) {
    const ChannelScan* c = track.channel[ch];
    if (!c) continue;
    ChunkSettings found{chunk, static_cast<uint8_t>(ch), {}, 0};
    const bool notes = has_notes(c);
    for (int32_t i = 0; i < c->count; ++i) {
      const Event& e = c->events[i];
      // A length the running time wrapped is refused later; summed here it must not overflow.
      if (is_note(e)) found.notes_end = std::max(found.notes_end, int64_t{e.time} + std::max(e.value, 0));
      if (is_channel_setting(e)) found.events.push_back(e);
    }
    if (notes) {
      log.noted.push_back(std::move(found));
    } else if (!found.events.empty()) {
      log.note_less.push_back(std::move(found));
    }
  }
}

bool option_keeping(int kind, OptionId& id) {
  if (kind == cc::kPedal) {
    id = OptionId::kSustain;
  } else if (kind == cc::kExpression) {
    id = OptionId::kExpression;
  } else if (kind >= 0 && is_parameter_controller(kind)) {
    id = OptionId::kBendRange;
  } else if (kind < 0 || controller_role(kind) == CtrlRole::kCommand) {
    // The program, the bend and the controllers the driver has a command for.
    id = OptionId::kChannelSettings;
  } else {
    return false;
  }
  return true;
}

std::vector<LostSetting> lost_settings(const ChannelSettingsLog& log, const ChunkSettings& note_less) {
  std::vector<LostSetting> lost;
  auto clock = [&](int32_t tick) {
    return log.division > 0 ? ticks_to_clocks(tick, log.tbs, log.division) : int64_t{tick};
  };
  // Each chunk with notes on the channel: its settings of each kind, in time order.
  std::vector<std::pair<const ChunkSettings*, std::map<int, std::vector<const Event*>>>> noted;
  for (const ChunkSettings& n : log.noted) {
    if (n.channel != note_less.channel || n.chunk == note_less.chunk) continue;
    auto& by_kind = noted.emplace_back(&n, std::map<int, std::vector<const Event*>>{}).second;
    for (const Event& o : n.events) by_kind[setting_kind(o)].push_back(&o);
  }
  for (const Event& e : note_less.events) {
    const int kind = setting_kind(e);
    OptionId id;
    if (!option_keeping(kind, id)) continue;
    // The non-registered parameters are nothing the driver plays, wherever they stand.
    if (kind == cc::kNrpnCoarse || kind == cc::kNrpnFine) continue;
    const int64_t at = clock(e.time);
    for (const auto& [n, by_kind] : noted) {
      if (e.time >= n->notes_end) continue;
      // The chunk's own value as its track has it on the setting's clock:
      // the same value there is nothing missed.
      const auto own = by_kind.find(kind);
      if (own != by_kind.end()) {
        const std::vector<const Event*>& list = own->second;
        const auto after = std::partition_point(list.begin(), list.end(),
                                                [&](const Event* o) { return clock(o->time) <= at; });
        if (after != list.begin()) {
          const Event& o = **(after - 1);
          if (o.kind == e.kind && o.param == e.param && o.value == e.value) continue;
        }
      }
      auto it = std::find_if(lost.begin(), lost.end(), [&](const LostSetting& l) { return l.kind == kind; });
      if (it == lost.end()) {
        lost.push_back({kind, e, {}});
        it = lost.end() - 1;
      }
      if (std::find(it->chunks.begin(), it->chunks.end(), n->chunk) == it->chunks.end()) it->chunks.push_back(n->chunk);
    }
  }
  for (LostSetting& l : lost) std::sort(l.chunks.begin(), l.chunks.end());
  return lost;
}

bool merges_settings(const Extensions& ext) {
  return ext.channel_settings || ext.sustain || ext.expression || ext.bend_range;
}

bool option_reads(int controller, const Extensions& ext) {
  return (ext.sustain && controller == cc::kPedal) ||
         (ext.expression && (controller == cc::kVolume || controller == cc::kExpression)) ||
         (ext.bend_range && is_parameter_controller(controller));
}

bool merged_setting(const Event& e, const Extensions& ext) {
  if (!is_channel_setting(e)) return false;
  return ext.channel_settings || (e.kind == EV_CTRL && option_reads(e.param, ext));
}

void gather_chunk(const TrackChannels& track, int chunk, const Extensions& ext, ForeignSettings& out) {
  for (int ch = 0; ch < 16; ++ch) {
    const ChannelScan* c = track.channel[ch];
    if (!c || has_notes(c)) continue;
    for (int32_t i = 0; i < c->count; ++i) {
      const Event& e = c->events[i];
      if (!merged_setting(e, ext)) continue;
      out.by_channel[ch].push_back({e, chunk});
      out.any = true;
    }
  }
}

void merge_settings(Event*& list, Event*& scratch, int capacity, const ForeignSettings& settings, int chunk,
                    uint8_t channel, std::vector<uint8_t>& foreign) {
  std::vector<ForeignSettings::Setting> add;
  for (const ForeignSettings::Setting& s : settings.by_channel[channel]) {
    if (s.chunk != chunk) add.push_back(s);
  }
  foreign.clear();
  if (add.empty()) return;
  // In time order; at one time in the order of the chunks, as gathered.
  std::stable_sort(add.begin(), add.end(), [](const auto& a, const auto& b) { return a.e.time < b.e.time; });
  int n = 0;
  size_t j = 0;
  auto put = [&](const Event& e, bool merged) {
    check_room(n, capacity);
    scratch[n++] = e;
    foreign.push_back(merged ? 1 : 0);
  };
  for (const Event* e = list;; ++e) {
    // A setting of an earlier chunk goes before the track's own events of its time, one of a later chunk after.
    while (j < add.size() && (add[j].e.time < e->time || (add[j].e.time == e->time && add[j].chunk < chunk))) {
      put(add[j++].e, true);
    }
    if (is_end(*e)) {
      put(*e, false);
      break;
    }
    put(*e, false);
  }
  std::swap(list, scratch);
}

void drop_unwritten(Event* list, std::vector<uint8_t>& foreign, const Extensions& ext, bool expression_written) {
  if (foreign.empty() || ext.channel_settings) return;
  const int bendr = controller_of(DriverCmd::kBendr);
  size_t out = 0;
  for (size_t i = 0;; ++i) {
    const Event& e = list[i];
    const bool written = e.kind == EV_CTRL && ((e.param == cc::kVolume && expression_written) || e.param == bendr);
    if (!foreign[i] || written) {
      list[out] = e;
      foreign[out] = foreign[i];
      ++out;
    }
    if (is_end(e)) break;
  }
  foreign.resize(out);
}

}  // namespace peltrix
