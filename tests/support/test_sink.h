#pragma once
// An audio sink of a test's own that autoaudiosink prefers to every real one: a clocked fakesink
// of a type the test shapes by its class and instance set-up.

#include <gst/gst.h>

namespace kalv::test {

struct TestSinkType {
    const char* type_name;
    const char* element_name;
    GClassInitFunc class_init;
    GInstanceInitFunc instance_init;
};

namespace test_sink_detail {

inline const TestSinkType* registering = nullptr;

inline gboolean register_elements(GstPlugin* plugin)
{
    GstElementFactory* fake = gst_element_factory_find("fakesink");
    if (fake == nullptr)
        return FALSE;
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(fake)));
    gst_object_unref(fake);
    if (loaded == nullptr)
        return FALSE;
    const GType parent = gst_element_factory_get_element_type(loaded);
    gst_object_unref(loaded);
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info{};
    info.class_size = guint16(query.class_size);
    info.class_init = registering->class_init;
    info.instance_size = guint16(query.instance_size);
    info.instance_init = registering->instance_init;
    const GType type = g_type_register_static(parent, registering->type_name, &info, GTypeFlags(0));
    return gst_element_register(plugin, registering->element_name, GST_RANK_PRIMARY + 100, type);
}

} // namespace test_sink_detail

// Class set-up of every test sink: an audio sink by its metadata, which autoaudiosink looks for.
inline void describe_test_sink(gpointer klass)
{
    gst_element_class_set_static_metadata(
        GST_ELEMENT_CLASS(klass), "Test sink", "Sink/Audio", "A sink for tests", "tests");
}

// Instance set-up of every test sink: it plays in time, as a real one does.
inline void clock_test_sink(GTypeInstance* instance)
{
    g_object_set(instance, "sync", TRUE, nullptr);
}

// From here on every stream of this process goes to a sink of `type`.
inline bool install_test_sink(const TestSinkType& type)
{
    gst_init(nullptr, nullptr);
    test_sink_detail::registering = &type;
    return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, type.element_name,
        "A sink for tests", test_sink_detail::register_elements, "1.0", "LGPL", "tests", "kalv", "tests");
}

} // namespace kalv::test
