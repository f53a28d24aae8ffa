// The whole public API of libquorlane.
#pragma once

#include "quorlane/archive.hpp"
#include "quorlane/compiled_template.hpp"
#include "quorlane/data.hpp"
#include "quorlane/exceptions.hpp"
#include "quorlane/lambda.hpp"
#include "quorlane/limits.hpp"
#include "quorlane/node.hpp"
#include "quorlane/render_options.hpp"
#include "quorlane/renderer.hpp"
#include "quorlane/template_set.hpp"
#include "quorlane/tokenizer.hpp"
#include "quorlane/version.hpp"
