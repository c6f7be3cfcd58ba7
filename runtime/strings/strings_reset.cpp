/*
 * Restarts lower layers first; the pool's reset also allocates its first block.
 */
#include "runtime/strings/strings_reset.h"

#include "runtime/base/base_reset.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/variable_pool.h"

void reset_strings_layer()
{
    reset_base_layer();
    reset_strings();
    reset_variable_pool();
}
