#include "data/CPieceTable.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Room for `extra` more nodes, so that none moves while a split holds references; grown by half at a time,
// so that making room costs amortised constant time.
template <typename Nodes> void MakeRoom(Nodes& nodes, size_t extra) {
    const size_t needed = nodes.size() + extra;
    if (needed > nodes.capacity()) {
        nodes.reserve(std::max(needed, nodes.capacity() + nodes.capacity() / 2));
    }
}

} // namespace

void CPieceTable::NodeArray::reserve(size_t count) {
    if (count <= capacity_) {
        return;
    }
    if (count > SIZE_MAX / sizeof(Node)) {
        throw std::bad_alloc();
    }
    auto* grown = static_cast<Node*>(std::realloc(data_, count * sizeof(Node)));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = grown;
    capacity_ = count;
}

void CPieceTable::NodeArray::Prefault() {
    const size_t pageSize = 4096;
    const auto begin = reinterpret_cast<uintptr_t>(data_ + size_);
    const auto end = reinterpret_cast<uintptr_t>(data_ + std::min(capacity_, size_ + kPrefaultNodes));
    const uintptr_t from = (begin + pageSize - 1) & ~(pageSize - 1);
    if (end > from) {
        // Only a hint: where the call is not known the pages come one fault at a time.
        (void)::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
    }
}

void CPieceTable::NodeArray::ResetToEmpty() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    push_back(Node());
}

CPieceTable::CPieceTable(OriginReader reader) : reader_(std::move(reader)) {
    nodes_.ResetToEmpty();
    // Deeper than any tree of random priorities gets, so that a walk down never has to allocate.
    path_.reserve(256);
}

void CPieceTable::Reset(uint32_t origin, uint64_t size) {
    hintNode_ = 0;
    nodes_.ResetToEmpty();
    free_.clear();
    free_.shrink_to_fit();
    root_ = size > 0 ? NewNode(Piece{origin, 0, size}) : 0;
}

uint64_t CPieceTable::MemoryUse() const {
    return nodes_.capacity() * sizeof(Node) + free_.capacity() * sizeof(uint32_t) + added_.capacity();
}

uint32_t CPieceTable::NewNode(const Piece& piece) {
    // xorshift: priorities only need to be spread, not unpredictable.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    uint32_t index = 0;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = nodes_.Append();
    }
    // Written in place: a node is made for every piece cut, millions of them in a replace-all.
    Node& node = nodes_[index];
    node.start = piece.start;
    node.length = piece.length;
    node.sum = piece.length;
    node.left = 0;
    node.right = 0;
    node.priority = seed_;
    node.source = piece.source;
    return index;
}

void CPieceTable::FreeTree(uint32_t node) {
    if (node == 0) {
        return;
    }
    FreeTree(nodes_[node].left);
    FreeTree(nodes_[node].right);
    free_.push_back(node);
}

// The first `position` bytes go left. A piece the position falls into is cut in two; its second half is
// merged in as a node of its own, so the heap order of the priorities holds.
CPieceTable::Split CPieceTable::SplitAt(uint32_t node, uint64_t position) {
    if (node == 0) {
        return {0, 0};
    }
    const uint64_t leftSum = nodes_[nodes_[node].left].sum;
    const uint64_t length = nodes_[node].length;
    if (position <= leftSum) {
        const Split parts = SplitAt(nodes_[node].left, position);
        nodes_[node].left = parts.right;
        Update(node);
        return {parts.left, node};
    }
    if (position >= leftSum + length) {
        const Split parts = SplitAt(nodes_[node].right, position - leftSum - length);
        nodes_[node].right = parts.left;
        Update(node);
        return {node, parts.right};
    }
    const uint64_t within = position - leftSum;
    const uint32_t tail = NewNode(Piece{nodes_[node].source, nodes_[node].start + within, length - within});
    const uint32_t right = nodes_[node].right;
    nodes_[node].length = within;
    nodes_[node].right = 0;
    Update(node);
    return {node, Merge(tail, right)};
}

uint32_t CPieceTable::Merge(uint32_t left, uint32_t right) {
    if (left == 0) {
        return right;
    }
    if (right == 0) {
        return left;
    }
    if (nodes_[left].priority >= nodes_[right].priority) {
        const uint32_t merged = Merge(nodes_[left].right, right);
        nodes_[left].right = merged;
        Update(left);
        return left;
    }
    const uint32_t merged = Merge(left, nodes_[right].left);
    nodes_[right].left = merged;
    Update(right);
    return right;
}

// Lengthens the last piece of a tree when the new piece continues it in the same source.
bool CPieceTable::ExtendLast(uint32_t node, const Piece& piece) {
    if (node == 0) {
        return false;
    }
    Node& n = nodes_[node];
    bool extended = false;
    if (n.right != 0) {
        extended = ExtendLast(n.right, piece);
    } else if (n.source == piece.source && n.start + n.length == piece.start) {
        n.length += piece.length;
        extended = true;
    }
    if (extended) {
        n.sum += piece.length;
    }
    return extended;
}

// The first piece of a tree, taken out of it when it continues `last` in the same source.
uint32_t CPieceTable::TakeFirstIfFollowing(uint32_t tree, Node last, uint64_t& taken) {
    uint32_t node = tree;
    while (node != 0 && nodes_[node].left != 0) {
        node = nodes_[node].left;
    }
    taken = 0;
    if (node == 0 || nodes_[node].source != last.source || nodes_[node].start != last.start + last.length) {
        return tree;
    }
    taken = nodes_[node].length;
    const Split parts = SplitAt(tree, taken);
    FreeTree(parts.left);
    return parts.right;
}

// Joins two trees; the last piece of the first and the first of the second become one where they continue
// each other (a range deleted and put back joins the pieces around it again).
uint32_t CPieceTable::Join(uint32_t left, uint32_t right) {
    uint32_t last = left;
    while (last != 0 && nodes_[last].right != 0) {
        last = nodes_[last].right;
    }
    if (last != 0 && right != 0) {
        uint64_t taken = 0;
        const Node tail = nodes_[last];
        right = TakeFirstIfFollowing(right, tail, taken);
        if (taken > 0) {
            ExtendLast(left, Piece{tail.source, tail.start + tail.length, taken});
        }
    }
    return Merge(left, right);
}

bool CPieceTable::InsertTree(uint64_t offset, uint32_t tree) {
    hintNode_ = 0;
    const Split parts = SplitAt(root_, offset);
    root_ = Join(Join(parts.left, tree), parts.right);
    return true;
}

bool CPieceTable::Insert(uint64_t offset, const unsigned char* source, uint64_t count) {
    if (offset > Size() || count == 0) {
        return offset <= Size();
    }
    const Piece piece{kAdded, added_.size(), count};
    try {
        added_.insert(added_.end(), source, source + count);
        MakeRoom(nodes_, 2);
    } catch (const std::bad_alloc&) {
        added_.resize(piece.start);
        return false;
    }
    hintNode_ = 0;
    const Split parts = SplitAt(root_, offset);
    uint32_t left = parts.left;
    if (!ExtendLast(left, piece)) {
        left = Merge(left, NewNode(piece));
    }
    root_ = Merge(left, parts.right);
    return true;
}

bool CPieceTable::InsertPieces(uint64_t offset, const std::vector<Piece>& pieces) {
    if (offset > Size()) {
        return false;
    }
    try {
        MakeRoom(nodes_, pieces.size() + 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t tree = 0;
    for (const Piece& piece : pieces) {
        if (piece.length > 0 && !ExtendLast(tree, piece)) {
            tree = Merge(tree, NewNode(piece));
        }
    }
    return InsertTree(offset, tree);
}

bool CPieceTable::Erase(uint64_t offset, uint64_t count) {
    if (offset > Size() || count > Size() - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    try {
        MakeRoom(nodes_, 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    hintNode_ = 0;
    const Split head = SplitAt(root_, offset);
    const Split rest = SplitAt(head.right, count);
    FreeTree(rest.left);
    root_ = Join(head.left, rest.right);
    return true;
}

uint64_t CPieceTable::Replaced::TotalLength() const {
    uint64_t total = 0;
    for (const Piece& piece : pieces) {
        total += piece.length;
    }
    return total;
}

// The node whose piece holds the byte at offset (0 past the end), with the path down to it in path_ and
// the offset within its piece in `within`.
uint32_t CPieceTable::DescendTo(uint64_t offset, uint64_t& within) {
    path_.clear();
    uint32_t node = root_;
    uint64_t at = offset;
    while (node != 0) {
        path_.push_back(node);
        const Node& n = nodes_[node];
        const uint64_t leftSum = nodes_[n.left].sum;
        if (at < leftSum) {
            node = n.left;
        } else if (at < leftSum + n.length) {
            within = at - leftSum;
            return node;
        } else {
            at -= leftSum + n.length;
            node = n.right;
        }
    }
    return 0;
}

// Cuts the piece of the last node of path_ after `keep` bytes; the rest becomes a new node right after it.
// path_ ends at the new node afterwards.
uint32_t CPieceTable::SplitNodeAfter(uint64_t keep) {
    const uint32_t node = path_.back();
    const Piece piece{nodes_[node].source, nodes_[node].start + keep, nodes_[node].length - keep};
    const uint32_t tail = NewNode(piece);
    nodes_[node].length = keep;
    PlaceAfter(node, tail);
    return tail;
}

// Cuts the piece of the last node of path_ in three: `keep` bytes stay, the next `count` bytes become a new
// node, and so do the bytes after them (there are some). The two new nodes go in as one subtree, the one of
// higher priority on top, so that the overwrite of bytes inside a piece rotates once instead of twice. path_
// ends at the node of the last bytes afterwards, unless a rotation moved that node away from the other one
// (then at the middle node). The middle node is returned.
uint32_t CPieceTable::CutOut(uint64_t keep, uint64_t count) {
    const uint32_t node = path_.back();
    const Piece cut{nodes_[node].source, nodes_[node].start, nodes_[node].length};
    const uint32_t middle = NewNode(Piece{cut.source, cut.start + keep, count});
    const uint32_t rest = NewNode(Piece{cut.source, cut.start + keep + count, cut.length - keep - count});
    uint32_t top = middle;
    if (nodes_[rest].priority > nodes_[middle].priority) {
        nodes_[rest].left = middle;
        top = rest;
    } else {
        nodes_[middle].right = rest;
    }
    nodes_[top].sum = cut.length - keep;
    nodes_[node].length = keep;
    PlaceAfter(node, top);
    if (top != rest && nodes_[top].right == rest) {
        path_.push_back(rest);
    }
    return middle;
}

// Puts the subtree `top` (of bytes taken off the end of node, the last node of path_) right after node and
// in place by rotations, as a treap insert does. The byte count of every subtree above node stays what it
// was, so only the nodes between the two change: an overwrite inside a piece costs one walk down the tree
// instead of splitting and joining all of it. path_ ends at top afterwards.
void CPieceTable::PlaceAfter(uint32_t node, uint32_t top) {
    if (nodes_[node].right == 0) {
        nodes_[node].right = top;
    } else {
        uint32_t at = nodes_[node].right;
        path_.push_back(at);
        while (nodes_[at].left != 0) {
            at = nodes_[at].left;
            path_.push_back(at);
        }
        nodes_[at].left = top;
    }
    while (!path_.empty() && nodes_[top].priority > nodes_[path_.back()].priority) {
        const uint32_t parent = path_.back();
        path_.pop_back();
        uint32_t moved = 0;
        if (nodes_[parent].left == top) {
            moved = nodes_[top].right;
            nodes_[parent].left = moved;
            nodes_[top].right = parent;
        } else {
            moved = nodes_[top].left;
            nodes_[parent].right = moved;
            nodes_[top].left = parent;
        }
        // A subtree that was below the parent already fits there; only the second of two new nodes (a leaf)
        // may come with a higher priority, and it takes the parent's so that the heap order holds.
        if (moved != 0 && nodes_[moved].priority > nodes_[parent].priority) {
            nodes_[moved].priority = nodes_[parent].priority;
        }
        Update(parent);
        Update(top);
        if (path_.empty()) {
            root_ = top;
        } else if (nodes_[path_.back()].left == parent) {
            nodes_[path_.back()].left = top;
        } else {
            nodes_[path_.back()].right = top;
        }
    }
    // The counts grow from the new nodes up to the node that was cut, which keeps its count.
    for (size_t i = path_.size(); i-- > 0;) {
        const uint64_t before = nodes_[path_[i]].sum;
        Update(path_[i]);
        if (nodes_[path_[i]].sum == before) {
            break;
        }
    }
    path_.push_back(top);
}

bool CPieceTable::Record(uint64_t offset, uint64_t count, Replaced* replaced) const {
    if (replaced == nullptr) {
        return true;
    }
    replaced->pieces.clear();
    replaced->added.clear();
    try {
        replaced->pieces = PiecesIn(offset, count);
        for (const Piece& piece : replaced->pieces) {
            if (piece.source == kAdded) {
                replaced->added.insert(replaced->added.end(), added_.begin() + piece.start,
                                       added_.begin() + piece.start + piece.length);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPieceTable::Overwrite(uint64_t offset, const unsigned char* source, uint64_t count,
                            Replaced* replaced) {
    if (offset > Size() || count > Size() - offset) {
        return false;
    }
    if (count == 0) {
        return Record(offset, count, replaced);
    }
    uint64_t within = 0;
    const bool hinted =
        hintNode_ != 0 && offset >= hintStart_ && offset - hintStart_ < nodes_[hintNode_].length;
    const uint32_t node = hinted ? hintNode_ : DescendTo(offset, within);
    within = hinted ? offset - hintStart_ : within;
    hintNode_ = 0;
    const bool inOnePiece = node != 0 && count <= nodes_[node].length - within;
    if (inOnePiece && nodes_[node].source == kAdded) {
        // Those bytes belong to this piece alone, so they are written in place.
        if (!Record(offset, count, replaced)) {
            return false;
        }
        std::memcpy(added_.data() + nodes_[node].start + within, source, count);
        return true;
    }
    if (inOnePiece && within > 0) {
        // Inside a piece of an original: cut it around the bytes without a split of the tree.
        const uint64_t start = added_.size();
        try {
            if (replaced != nullptr) {
                replaced->added.clear();
                replaced->pieces.assign(1, Piece{nodes_[node].source, nodes_[node].start + within, count});
            }
            added_.insert(added_.end(), source, source + count);
            MakeRoom(nodes_, 2);
        } catch (const std::bad_alloc&) {
            added_.resize(start);
            return false;
        }
        const bool restAfter = nodes_[node].length - within > count;
        const uint32_t middle = restAfter ? CutOut(within, count) : SplitNodeAfter(within);
        if (restAfter && path_.back() != middle) {
            hintNode_ = path_.back();
            hintStart_ = offset + count;
        }
        nodes_[middle].source = kAdded;
        nodes_[middle].start = start;
        return true;
    }
    if (!Record(offset, count, replaced) || !Erase(offset, count)) {
        return false;
    }
    return Insert(offset, source, count);
}

void CPieceTable::ReadTree(uint32_t node, uint64_t base, uint64_t offset, uint64_t count,
                           unsigned char* destination, bool& failed) const {
    if (node == 0 || failed) {
        return;
    }
    const Node& n = nodes_[node];
    const uint64_t pieceStart = base + nodes_[n.left].sum;
    const uint64_t pieceEnd = pieceStart + n.length;
    const uint64_t end = offset + count;
    if (offset < pieceStart) {
        ReadTree(n.left, base, offset, count, destination, failed);
    }
    if (failed) {
        return;
    }
    const uint64_t from = offset > pieceStart ? offset : pieceStart;
    const uint64_t to = end < pieceEnd ? end : pieceEnd;
    if (from < to) {
        unsigned char* out = destination + (from - offset);
        const uint64_t within = n.start + (from - pieceStart);
        if (n.source == kAdded) {
            std::memcpy(out, added_.data() + within, to - from);
        } else if (reader_(n.source, within, out, to - from) != to - from) {
            failed = true;
            return;
        }
    }
    if (end > pieceEnd) {
        ReadTree(n.right, pieceEnd, offset, count, destination, failed);
    }
}

uint64_t CPieceTable::Read(uint64_t offset, unsigned char* destination, uint64_t count) const {
    const uint64_t size = Size();
    if (offset >= size || count == 0) {
        return 0;
    }
    count = count < size - offset ? count : size - offset;
    bool failed = false;
    ReadTree(root_, 0, offset, count, destination, failed);
    if (!failed) {
        return count;
    }
    // An original that cannot be read ends the bytes delivered where its piece starts or stops short.
    uint64_t done = 0;
    ForEach([&](uint64_t position, const Piece& piece) {
        if (position + piece.length <= offset) {
            return true;
        }
        const uint64_t from = position > offset ? position : offset;
        const uint64_t part =
            (position + piece.length < offset + count ? position + piece.length : offset + count) - from;
        if (piece.source == kAdded) {
            done += part;
            return from + part < offset + count;
        }
        const uint64_t got =
            reader_(piece.source, piece.start + (from - position), destination + (from - offset), part);
        done += got;
        return got == part && from + part < offset + count;
    });
    return done;
}

void CPieceTable::Walk(uint32_t node, uint64_t base, uint64_t from, uint64_t to,
                       const std::function<bool(uint64_t, const Piece&)>& visit, bool& stop) const {
    if (node == 0 || stop) {
        return;
    }
    const Node& n = nodes_[node];
    const uint64_t pieceStart = base + nodes_[n.left].sum;
    const uint64_t pieceEnd = pieceStart + n.length;
    if (from < pieceStart) {
        Walk(n.left, base, from, to, visit, stop);
    }
    if (stop) {
        return;
    }
    if (pieceEnd > from && pieceStart < to && !visit(pieceStart, Piece{n.source, n.start, n.length})) {
        stop = true;
        return;
    }
    if (to > pieceEnd) {
        Walk(n.right, pieceEnd, from, to, visit, stop);
    }
}

void CPieceTable::ForEach(const std::function<bool(uint64_t position, const Piece& piece)>& visit) const {
    bool stop = false;
    Walk(root_, 0, 0, Size(), visit, stop);
}

std::vector<Piece> CPieceTable::PiecesIn(uint64_t offset, uint64_t count) const {
    std::vector<Piece> pieces;
    if (offset >= Size() || count == 0) {
        return pieces;
    }
    const uint64_t end = count < Size() - offset ? offset + count : Size();
    bool stop = false;
    Walk(
        root_, 0, offset, end,
        [&](uint64_t position, const Piece& piece) {
            const uint64_t from = position > offset ? position : offset;
            const uint64_t to = position + piece.length < end ? position + piece.length : end;
            pieces.push_back(Piece{piece.source, piece.start + (from - position), to - from});
            return true;
        },
        stop);
    return pieces;
}
