// Lib3MFPackage: lib3mf's C interface walked into plain values.
#include "Lib3MFPackage.h"

#ifdef QV_HAVE_LIB3MF

#include <Model/COM/NMR_DLLInterfaces.h>
#include <cstdio>

using namespace NMR;

namespace {

// Releases a lib3mf instance at the end of a scope.
struct Held {
    // The calls below write a new instance here through a cast of &p; while it is null the
    // destructor releases nothing.
    PLib3MFBase* p = nullptr;
    ~Held()
    {
        if (p)
            lib3mf_release(p);
    }
};

// Six digits without alpha, so eight characters hold them and the terminator: red 255, green 128,
// blue 0 gives FF8000.
std::string hex(const MODELMESHCOLOR_SRGB& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.m_Red, c.m_Green, c.m_Blue);
    return text;
}

} // namespace

bool Lib3MFPackage::available()
{
    return true;
}

// Returns false only when lib3mf cannot start or refuses the file; the results of the later
// getters do not change the outcome. The lists grow by push_back, so a second read into the same
// package would add to the first one's objects, build items and warnings.
bool Lib3MFPackage::read(const std::string& path, std::string& error)
{
    // Destroyed in reverse order, so the reader is released before the model it fills.
    Held model, reader;
    if (lib3mf_createmodel(reinterpret_cast<PLib3MFModel**>(&model.p)) != 0 ||
        lib3mf_model_queryreader(model.p, "3mf", reinterpret_cast<PLib3MFModelReader**>(&reader.p)) != 0) {
        error = "lib3mf could not start";
        return false;
    }
    // Strict: what lib3mf would only warn of refuses the package.
    lib3mf_reader_setstrictmodeactive(reader.p, true);
    if (lib3mf_reader_readfromfileutf8(reader.p, path.c_str()) != 0) {
        error = "lib3mf refused " + path;
        return false;
    }
    DWORD count = 0;
    lib3mf_reader_getwarningcount(reader.p, &count);
    for (DWORD i = 0; i < count; ++i) {
        DWORD code = 0;
        char text[1024] = {};
        ULONG need = 0;
        lib3mf_reader_getwarningutf8(reader.p, i, &code, text, sizeof text, &need);
        warnings.push_back(std::to_string(code) + ": " + text);
    }
    DWORD u = 0;
    lib3mf_model_getunit(model.p, &u);
    unit = u;
    char lang[64] = {};
    ULONG need = 0;
    lib3mf_model_getlanguageutf8(model.p, lang, sizeof lang, &need);
    language = lang;

    DWORD entries = 0;
    lib3mf_model_getmetadatacount(model.p, &entries);
    for (DWORD i = 0; i < entries; ++i) {
        // Declared inside the loop so that each entry starts with empty texts. A name that comes
        // twice keeps its last value.
        char key[256] = {}, value[4096] = {};
        lib3mf_model_getmetadatakeyutf8(model.p, i, key, sizeof key, &need);
        lib3mf_model_getmetadatavalueutf8(model.p, i, value, sizeof value, &need);
        metadata[key] = value;
    }

    Held meshes;
    lib3mf_model_getmeshobjects(model.p, reinterpret_cast<PLib3MFModelResourceIterator**>(&meshes.p));
    BOOL more = false;
    // The iterator starts before the first mesh, so it has to move before each getcurrent; more
    // turns false past the last one.
    while (lib3mf_resourceiterator_movenext(meshes.p, &more) == 0 && more) {
        // Scoped to one turn of the loop, which releases each mesh before the next is fetched.
        Held mesh;
        lib3mf_resourceiterator_getcurrent(meshes.p, reinterpret_cast<PLib3MFModelResource**>(&mesh.p));
        Object o;
        DWORD id = 0;
        lib3mf_resource_getresourceid(mesh.p, &id);
        o.id = id;
        char name[4096] = {};
        lib3mf_object_getnameutf8(mesh.p, name, sizeof name, &need);
        o.name = name;
        DWORD vertices = 0, triangles = 0;
        lib3mf_meshobject_getvertexcount(mesh.p, &vertices);
        lib3mf_meshobject_gettrianglecount(mesh.p, &triangles);
        // Sized from the counts first, because lib3mf copies into the caller's arrays; the calls
        // are left out for an empty array.
        std::vector<MODELMESHVERTEX> v(vertices);
        std::vector<MODELMESHTRIANGLE> t(triangles);
        if (vertices)
            lib3mf_meshobject_getvertices(mesh.p, v.data(), vertices, nullptr);
        if (triangles)
            lib3mf_meshobject_gettriangleindices(mesh.p, t.data(), triangles, nullptr);
        for (const MODELMESHVERTEX& p : v)
            o.vertices.push_back({p.m_fPosition[0], p.m_fPosition[1], p.m_fPosition[2]});
        for (const MODELMESHTRIANGLE& i : t)
            o.triangles.push_back({i.m_nIndices[0], i.m_nIndices[1], i.m_nIndices[2]});
        BOOL manifold = false;
        lib3mf_meshobject_ismanifoldandoriented(mesh.p, &manifold);
        o.manifold = manifold;
        DWORD type = 0;
        lib3mf_object_gettype(mesh.p, &type);
        o.type = type;

        Held properties;
        lib3mf_meshobject_createpropertyhandler(mesh.p, reinterpret_cast<PLib3MFPropertyHandler**>(&properties.p));
        // A triangle with neither colour nor texture adds nothing to colours or uvs. Their index
        // therefore equals the triangle's index only when every triangle before it has the same
        // kind of property.
        for (DWORD k = 0; k < triangles; ++k) {
            eModelPropertyType type = MODELPROPERTYTYPE_NONE;
            lib3mf_propertyhandler_getpropertytype(properties.p, k, &type);
            if (type == MODELPROPERTYTYPE_COLOR) {
                MODELMESH_TRIANGLECOLOR_SRGB c;
                lib3mf_propertyhandler_getcolor(properties.p, k, &c);
                o.hasColours = true;
                // Each corner becomes the number its hex text reads as: FF8000 is stored as
                // 0xFF8000, which is 16744448.
                std::array<uint32_t, 3> corners;
                for (int i = 0; i < 3; ++i)
                    corners[i] = static_cast<uint32_t>(std::stoul(hex(c.m_Colors[i]), nullptr, 16));
                o.colours.push_back(corners);
            } else if (type == MODELPROPERTYTYPE_TEXCOORD2D) {
                MODELMESHTEXTURE2D tex;
                lib3mf_propertyhandler_gettexture(properties.p, k, &tex);
                o.hasTexture = true;
                // One id for the whole object: with several textures on its triangles, the last
                // triangle's stays.
                o.textureId = tex.m_nTextureID;
                o.uvs.push_back({tex.m_fU[0], tex.m_fV[0], tex.m_fU[1], tex.m_fV[1], tex.m_fU[2], tex.m_fV[2]});
            }
        }
        objects.push_back(std::move(o));
    }

    Held items;
    lib3mf_model_getbuilditems(model.p, reinterpret_cast<PLib3MFModelBuildItemIterator**>(&items.p));
    while (lib3mf_builditemiterator_movenext(items.p, &more) == 0 && more) {
        Held item;
        lib3mf_builditemiterator_getcurrent(items.p, reinterpret_cast<PLib3MFModelBuildItem**>(&item.p));
        // The same kind of resource id as Object::id, so a build item can be matched to its mesh.
        DWORD id = 0;
        lib3mf_builditem_getobjectresourceid(item.p, &id);
        buildItems.push_back(id);
    }

    Held textureList;
    lib3mf_model_get2dtextures(model.p, reinterpret_cast<PLib3MFModelResourceIterator**>(&textureList.p));
    while (lib3mf_resourceiterator_movenext(textureList.p, &more) == 0 && more) {
        Held texture;
        lib3mf_resourceiterator_getcurrent(textureList.p, reinterpret_cast<PLib3MFModelResource**>(&texture.p));
        DWORD id = 0;
        lib3mf_resource_getresourceid(texture.p, &id);
        Texture t;
        char p[1024] = {};
        lib3mf_texture2d_getpathutf8(texture.p, p, sizeof p, &need);
        t.path = p;
        eModelTexture2DType type = MODELTEXTURETYPE_UNKNOWN;
        lib3mf_texture2d_getcontenttype(texture.p, &type);
        t.contentType = static_cast<int>(type);
        Held attachment;
        // A texture whose attachment cannot be fetched is still recorded, with its path and type
        // but no bytes.
        if (lib3mf_texture2d_getattachment(texture.p, reinterpret_cast<PLib3MFModelAttachment**>(&attachment.p)) == 0) {
            ULONG64 size = 0;
            lib3mf_attachment_getstreamsize(attachment.p, &size);
            t.bytes.resize(size);
            if (size)
                lib3mf_attachment_writetobuffer(attachment.p, t.bytes.data(), size);
        }
        // Keyed by the resource id that Object::textureId refers to.
        textures[id] = std::move(t);
    }
    return true;
}

#else

bool Lib3MFPackage::available()
{
    return false;
}

// The build without lib3mf: every read fails with this reason, and the package keeps its defaults.
bool Lib3MFPackage::read(const std::string&, std::string& error)
{
    error = "lib3mf is not installed (Debian package lib3mf-dev)";
    return false;
}

#endif

// Adds a · (b × c) for each triangle, six times the signed volume of the tetrahedron it forms with
// the origin. For a closed mesh the parts outside cancel, and the sum is positive when the
// triangles are wound outwards. With corners at the origin and at 1 on each axis, only the slanted
// face counts: it adds 1, and the result is 1/6. For an open mesh the value depends on where the
// origin lies.
double Lib3MFPackage::Object::volume() const
{
    double v = 0;
    for (const auto& t : triangles) {
        const auto& a = vertices[t[0]];
        const auto& b = vertices[t[1]];
        const auto& c = vertices[t[2]];
        // Widened before multiplying, since products of two floats are exact in double but would
        // be rounded in float.
        v += a[0] * (static_cast<double>(b[1]) * c[2] - static_cast<double>(b[2]) * c[1]) +
             a[1] * (static_cast<double>(b[2]) * c[0] - static_cast<double>(b[0]) * c[2]) +
             a[2] * (static_cast<double>(b[0]) * c[1] - static_cast<double>(b[1]) * c[0]);
    }
    return v / 6;
}
