// One visitor made of several lambdas, for std::visit over a variant.
#pragma once

namespace quorvel {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace quorvel
