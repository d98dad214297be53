// Reading the pay run's settings from the configuration file.
#ifndef KORVALIN_RUN_PAY_CONFIG_READER_H_
#define KORVALIN_RUN_PAY_CONFIG_READER_H_

#include "io/text_file.h"
#include "run/pay_config.h"

namespace korvalin {

// Reads, as one stream, the alignment and experience thresholds (number
// items), the mode word (a word item), the credits per point and the minimum
// amount (number items), the message template and the log template (whole
// lines). The thresholds are limited to their ranges and then rounded to the
// nearest integer, ties to even.
PayConfig readPayConfig(TextReader& config);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAY_CONFIG_READER_H_
