/*
 * Judges a whole list of conversions before one of them is made. Plan first settles each input
 * alone, its form and the name of its output; then JudgeNames compares the names with one another,
 * and JudgeExisting asks the file system what the names stand for. The two later passes read the
 * names that the first one stored and refuse through Refuse, which keeps the reason that comes
 * first in the Refusal enum. Describe afterwards turns an item's reason into words.
 */
#include "convert/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text_writer.h"
#include "common/translation.h"

namespace {

// path's directory part ("" for a name alone) into out; "." for "".
void DirectoryOf(const char* path, char* out, int size) {
  int length = static_cast<int>(platform::BaseName(path) - path);
  if (length == 0) {
    std::snprintf(out, size, ".");
  } else {
    std::snprintf(out, size, "%.*s", length, path);
  }
}

}  // namespace

int BatchPlan::Plan(char* const* inputs, int count, const ContainerForm* from, ContainerForm to,
                    bool replace) {
  // Inputs past kMaxInputs are cut off and not counted as refused, so the caller checks the number
  // beforehand.
  count_ = count < kMaxInputs ? count : kMaxInputs;
  int used = 0;
  for (int i = 0; i < count_; ++i) {
    Item& item = items_[i];
    // output starts as "" and stays so on every refusal in this loop; the later passes take "" to
    // mean that there is no output to judge.
    item = Item{inputs[i], ContainerForm::kD88, "", Refusal::kNone, -1};
    if (std::strcmp(item.input, "-") == 0) {
      item.refusal = Refusal::kStandardInput;
      continue;
    }
    if (from != nullptr) item.from = *from;
    if (from == nullptr && !FormFromName(item.input, &item.from)) {
      item.refusal = Refusal::kUnknownForm;
    } else if (item.from == to) {
      item.refusal = Refusal::kSameForm;
    } else if (!BatchOutputName(item.input, to, outputs_ + used,
                                std::min<int>(platform::kMaxPath, sizeof outputs_ - used))) {
      item.refusal = Refusal::kLongName;
    } else {
      // used moves past the name and its final zero: after a first output "a.d88" the next name
      // starts at outputs_ + 6. The next call of Plan writes over these names.
      item.output = outputs_ + used;
      used += static_cast<int>(std::strlen(item.output)) + 1;
    }
  }
  JudgeNames();
  JudgeExisting(replace);
  int refused = 0;
  // Counted only now, because the passes may refuse one item several times over.
  for (int i = 0; i < count_; ++i) refused += items_[i].refusal != Refusal::kNone;
  return refused;
}

void BatchPlan::Refuse(int i, Refusal refusal, int other) {
  // A reason earlier in the enum replaces a later one; of equal reasons the first stands, with its
  // other. kNone is the lowest value and so has to be tested apart.
  Item& item = items_[i];
  if (item.refusal != Refusal::kNone && item.refusal <= refusal) return;
  item.refusal = refusal;
  item.other = other;
}

bool BatchPlan::SameName(const char* a, const char* b) const {
  if (platform::CompareNames(platform::BaseName(a), platform::BaseName(b)) != 0) return false;
  // "x.d88" and "./x.d88" have the directories "." and "./", which differ as text; SameFile then
  // settles whether they are one.
  char directoryA[platform::kMaxPath], directoryB[platform::kMaxPath];
  DirectoryOf(a, directoryA, sizeof directoryA);
  DirectoryOf(b, directoryB, sizeof directoryB);
  return platform::CompareNames(directoryA, directoryB) == 0 ||
         platform::SameFile(directoryA, directoryB);
}

void BatchPlan::JudgeNames() {
  int names = 0;
  for (int i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    if (item.refusal == Refusal::kStandardInput) continue;
    // An input refused already is listed too, since another item's output may still be that file.
    names_[names++] = Name{item.input, i, false};
    if (item.output[0] != '\0') names_[names++] = Name{item.output, i, true};
  }
  std::sort(names_, names_ + names, [](const Name& a, const Name& b) {
    return platform::CompareNames(platform::BaseName(a.path), platform::BaseName(b.path)) < 0;
  });
  for (int start = 0, end; start < names; start = end) {
    const char* base = platform::BaseName(names_[start].path);
    for (end = start + 1;
         end < names && platform::CompareNames(platform::BaseName(names_[end].path), base) == 0;
         ++end) {
    }
    // Only pairs within one run of equal base names are compared. An x.d88 in each of two
    // directories falls in one run, and SameName tells them apart.
    for (int p = start; p < end; ++p) {
      for (int q = p + 1; q < end; ++q) {
        const Name& a = names_[p];
        const Name& b = names_[q];
        if (!a.isOutput && !b.isOutput) continue;  // one input twice: its outputs tell
        if (!SameName(a.path, b.path)) continue;
        if (a.isOutput && b.isOutput) {
          Refuse(a.item, Refusal::kSharedOutput, b.item);
          Refuse(b.item, Refusal::kSharedOutput, a.item);
        } else {
          // Only the item that would write is refused, not the one whose input is hit. Both may be
          // the same item.
          const Name& output = a.isOutput ? a : b;
          const Name& input = a.isOutput ? b : a;
          Refuse(output.item, Refusal::kOutputIsInput, input.item);
        }
      }
    }
  }
}

void BatchPlan::JudgeExisting(bool replace) {
  static platform::FileId inputIds[kMaxInputs];
  static bool identified[kMaxInputs];
  for (int i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    // Where this is false, inputIds[i] may still hold an earlier value and must not be read.
    identified[i] =
        item.refusal != Refusal::kStandardInput && platform::IdentifyFile(item.input, &inputIds[i]);
  }
  for (int i = 0; i < count_; ++i) {
    const Item& item = items_[i];
    // What cannot be looked at may be there: it is not replaced either.
    if (item.output[0] == '\0' || platform::NamesNothing(item.output)) continue;
    // By another name (a link, another spelling of its directory) an
    // output may still be an input.
    platform::FileId id;
    if (platform::IdentifyFile(item.output, &id)) {
      for (int k = 0; k < count_; ++k) {
        if (identified[k] && inputIds[k].volume == id.volume && inputIds[k].file == id.file) {
          Refuse(i, Refusal::kOutputIsInput, k);
          break;
        }
      }
    }
    // This changes nothing for an item refused above, as kOutputExists is the last reason of the
    // enum.
    if (!replace) Refuse(i, Refusal::kOutputExists, -1);
  }
}

void BatchPlan::Describe(int i, char* text, int size) const {
  const Item& item = items_[i];
  const char* other = item.other >= 0 ? items_[item.other].input : "";
  TextWriter out(text, size);
  switch (item.refusal) {
    case Refusal::kNone:
      out.Add(Tr("%s: not refused"), item.input);
      break;
    case Refusal::kStandardInput:
      out.Add(Tr("'-': standard input cannot be converted in a batch"));
      break;
    case Refusal::kUnknownForm:
      out.Add(Tr("%s: its name does not tell its form (.d88, .d77 or .2d): give --from=d88 or "
                 "--from=raw"),
              item.input);
      break;
    case Refusal::kSameForm:
      out.Add(Tr("%s is %s already: nothing to convert"), item.input, FormName(item.from));
      break;
    case Refusal::kLongName:
      out.Add(Tr("%s: the name of its output is too long"), item.input);
      break;
    case Refusal::kOutputIsInput:
      // This can happen when --from overrules the name: x.d88 taken as raw and converted to d88.
      if (item.other == i) {
        out.Add(Tr("%s: its output %s is the input itself"), item.input, item.output);
      } else {
        out.Add(Tr("%s: its output %s is the input %s"), item.input, item.output, other);
      }
      break;
    case Refusal::kSharedOutput:
      out.Add(Tr("%s: its output %s is also the output of %s"), item.input, item.output, other);
      break;
    case Refusal::kOutputExists:
      out.Add(Tr("%s: its output %s exists (--replace replaces it)"), item.input, item.output);
      break;
  }
}
