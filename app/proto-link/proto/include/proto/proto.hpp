#pragma once
// Everything of the daemon protocol: records, envelopes and their coding.

#include "proto/envelope.hpp"
#include "proto/failure.hpp"
#include "proto/issued.hpp"
#include "proto/offer.hpp"
#include "proto/policy.hpp"
#include "proto/status.hpp"
