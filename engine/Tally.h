#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

struct CountControl;

// The counts of the distinct phrases of one length, as a count left them: read only. Phrases
// whose words have the same caseless form are one entry, which keeps the spelling met first.
// Entries are numbered in the order they were first met; the ascending phrase order is
// built only when it is asked for.
class Tally {
 public:
  virtual size_t size() const = 0;
  virtual int PhraseLength() const = 0;

  // The entries, by number, in ascending phrase order; only those counted more than once
  // when `onlyRepeated`. Built at the first call after a count and kept until the next.
  virtual const std::vector<uint32_t>& Ordered(bool onlyRepeated) const = 0;
  // Builds the order that Ordered gives, unless it is built already; `control`, when given,
  // can cancel the building, which then throws CountCancelled and leaves no order built.
  virtual void BuildOrder(bool onlyRepeated, const CountControl* control) const = 0;

  virtual void AppendEntryPhrase(uint32_t entry, std::string& out) const = 0;
  virtual int64_t EntryCount(uint32_t entry) const = 0;
  // Where the first word of the entry's first occurrence lies in the text counted, when the
  // count recorded it (PhraseCounter::BeginCount, PhraseCounter::CountPhrasesAt).
  virtual uint64_t FirstMet(uint32_t entry) const = 0;

  // The sum of the counts of all entries: how many phrases of this length were counted.
  int64_t TotalCount() const {
    int64_t total = 0;
    for (uint32_t entry = 0; entry < size(); ++entry) total += EntryCount(entry);
    return total;
  }

  std::string EntryPhrase(uint32_t entry) const {
    std::string phrase;
    AppendEntryPhrase(entry, phrase);
    return phrase;
  }

  // The phrase and the count of the i-th entry in ascending phrase order, from 0.
  std::string Phrase(size_t i) const { return EntryPhrase(Ordered(false)[i]); }
  int64_t Count(size_t i) const { return EntryCount(Ordered(false)[i]); }

 protected:
  // Made and destroyed only as the engine's own tally (internal/Tally.h).
  Tally() = default;
  ~Tally() = default;
};

}  // namespace quorvane
