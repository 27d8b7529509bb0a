// The conversions of zelvorin-convert --batch, planned and judged before
// anything is written: each input's output lies beside it
// (BatchOutputName), and a batch is refused whole if an input is standard
// input, has no form that its name or --from tells, or has the form asked
// for; if an output is one of the inputs, or the output of two of them
// (compared as the system compares names: without case on Windows), or
// exists already and may not be replaced.
#ifndef ZELVORIN_CONVERT_BATCH_PLAN_H_
#define ZELVORIN_CONVERT_BATCH_PLAN_H_

#include "convert/disk_form.h"
#include "platform/platform.h"

class BatchPlan {
 public:
  static constexpr int kMaxInputs = 4096;

  // Why an input is refused, in the order judged: the first that applies.
  enum class Refusal {
    kNone,
    kStandardInput,
    kUnknownForm,  // neither --from nor its name tells
    kSameForm,     // it has the form asked for already
    kLongName,     // its output's name does not fit
    kOutputIsInput,
    kSharedOutput,  // another input has the same output
    kOutputExists,  // and --replace was not given
  };

  struct Item {
    const char* input;
    ContainerForm from;  // as judged; kD88 if refused before it is told
    const char* output;  // in the plan's own storage; "" if refused before it is named
    Refusal refusal;
    int other;  // kOutputIsInput: that input; kSharedOutput: the other input
  };

  // Plans the conversion of count inputs (at most kMaxInputs) to form to,
  // each of form *from (nullptr: the form its name tells); replace lets
  // an existing output be replaced. Returns how many inputs are refused.
  int Plan(char* const* inputs, int count, const ContainerForm* from, ContainerForm to,
           bool replace);

  int Count() const { return count_; }
  const Item& At(int i) const { return items_[i]; }

  // Why item i is refused, as a message says it after "PROGRAM: ".
  void Describe(int i, char* text, int size) const;

 private:
  // Whether output (or input) a and b of two items name one file by
  // their names: one name in one directory.
  bool SameName(const char* a, const char* b) const;
  void Refuse(int i, Refusal refusal, int other);
  void JudgeNames();
  void JudgeExisting(bool replace);

  // Each item's output and input in one list, ordered by base name, so
  // that names that may be one are neighbours.
  struct Name {
    const char* path;
    int item;
    bool isOutput;
  };

  Item items_[kMaxInputs];
  int count_ = 0;
  Name names_[2 * kMaxInputs];
  char outputs_[4 * 1024 * 1024];  // the outputs' names, one after another
};

#endif  // ZELVORIN_CONVERT_BATCH_PLAN_H_
