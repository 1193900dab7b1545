/*
 * Builds small FBX text files in memory for importer tests. A caller encodes image bytes as base64
 * and passes the result to the document builder, which places it in the video node, so the
 * document carries its own texture. The functions keep no state and write nothing to disk.
 */
#pragma once

#include <cstddef>
#include <string>

// ASCII FBX documents for test fixtures, written out as text so the
// importer is tested against files no parser of ours produced.
namespace duviraza::scene::fbx {

// A 2 x 1 binary PPM: red, then blue.
inline const std::string kRedBlue = std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6);

inline std::string base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as `i + 2 < size` because `size() - 2` would wrap around for inputs shorter than two
  // bytes. Each full group of three bytes becomes four characters: 0x50 0x36 0x0A splits into 20,
  // 3, 24, 10, giving "UDYK".
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts stop bytes of 0x80 and above from being sign-extended over their neighbours.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
  }
  // One byte left over gives two characters and two "="; two bytes give three and one "=". The 17
  // bytes of `kRedBlue` end in the second case.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// An ASCII FBX file with one triangle under one material whose diffuse
// texture embeds its image in the video's base64 `Content` block.
inline std::string ascii_fbx_with_embedded_texture(const std::string& content) {
  // `content` is inserted as it stands, so it must already be base64. The index -3 is the bitwise
  // not of 2 and closes the triangle. Connections run from child to parent: geometry 100 and
  // material 300 to model 200, the model to root 0, texture 400 to the material's diffuse colour,
  // video 500 to the texture.
  return "; FBX 7.4.0 project file\n"
         "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
         "GlobalSettings:  {\n\tVersion: 1000\n}\n"
         "Objects:  {\n"
         "\tGeometry: 100, \"Geometry::Tri\", \"Mesh\" {\n"
         "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
         "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n"
         "\t\tGeometryVersion: 124\n"
         "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
         "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
         "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n"
         "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
         "\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n"
         "\t}\n"
         "\tModel: 200, \"Model::Tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
         "\tMaterial: 300, \"Material::Paint\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n"
         "\tTexture: 400, \"Texture::tex\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
         "\t\tTextureName: \"Texture::tex\"\n\t\tFileName: \"tex.ppm\"\n\t\tRelativeFilename: \"tex.ppm\"\n\t}\n"
         "\tVideo: 500, \"Video::tex\", \"Clip\" {\n\t\tType: \"Clip\"\n"
         "\t\tFileName: \"tex.ppm\"\n\t\tRelativeFilename: \"tex.ppm\"\n"
         "\t\tContent: ,\n\t\t\t\"" +
         content +
         "\"\n\t}\n"
         "}\n"
         "Connections:  {\n"
         "\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n\tC: \"OO\",300,200\n"
         "\tC: \"OP\",400,300, \"DiffuseColor\"\n\tC: \"OO\",500,400\n"
         "}\n";
}

}  // namespace duviraza::scene::fbx
