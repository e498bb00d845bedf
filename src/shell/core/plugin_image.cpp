// The image set: RGBA images that the page creates and reads back by id.
#include <mutex>

#include "shell/plugins.hpp"

namespace torvane::shell {

namespace {

// Four bytes per pixel: the "new" command checks that rgba holds width * height * 4 entries before
// it stores an image, and the readers count on that.
struct Image {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// Hands out ids from 1 upward. The mutex guards both the counter and the map, so that two calls
// cannot get the same id.
class ImageStore {
 public:
  std::uint64_t add(Image img) {
    std::lock_guard lock(m_);
    images_[next_] = std::move(img);
    return next_++;
  }
  // Returns a copy made under the lock, so the caller can use the image after the lock is
  // released.
  std::optional<Image> get(std::uint64_t rid) {
    std::lock_guard lock(m_);
    auto it = images_.find(rid);
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::mutex m_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, Image> images_;
};

std::optional<Image> image_of(ImageStore& store, const Invoke& call) {
  auto rid = arg_id(call, "rid");
  if (!rid) return std::nullopt;
  return store.get(*rid);
}

}  // namespace

std::unique_ptr<PluginSet> make_image_plugin() {
  // Each command captures the shared pointer, which keeps the store alive as long as the commands
  // and gives them the same images.
  auto store = std::make_shared<ImageStore>();
  auto p = std::make_unique<TablePlugin>("image");
  p->add("new", [store](App&, Invoke& call) -> Result<json> {
    const json* rgba = arg_value(call, "rgba");
    const json* w = arg_value(call, "width");
    const json* h = arg_value(call, "height");
    if (!rgba || !rgba->is_array() || !w || !w->is_number_unsigned() || !h || !h->is_number_unsigned())
      return err("an image needs rgba, width and height");
    Image img{{}, w->get<std::uint32_t>(), h->get<std::uint32_t>()};
    // A 2 by 3 image needs 2 * 3 * 4 = 24 entries. The cast makes the multiplication run in
    // std::size_t.
    if (rgba->size() != std::size_t(img.width) * img.height * 4)
      return err("rgba must hold width * height * 4 bytes");
    for (const auto& b : *rgba) {
      // Checked before narrowing: 256 is refused here instead of becoming 0.
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return err("rgba must hold bytes");
      img.rgba.push_back(b.get<std::uint8_t>());
    }
    return json(store->add(std::move(img)));
  });
  p->add("rgba", [store](App&, Invoke& call) -> Result<json> {
    auto img = image_of(*store, call);
    if (!img) return err("image not found");
    // Goes back as an array of numbers, the form "new" accepts.
    return json(img->rgba);
  });
  p->add("size", [store](App&, Invoke& call) -> Result<json> {
    auto img = image_of(*store, call);
    if (!img) return err("image not found");
    return json{{"width", img->width}, {"height", img->height}};
  });
  // from_bytes and from_path (encoded image files) are not decoded here.
  return p;
}

}  // namespace torvane::shell
