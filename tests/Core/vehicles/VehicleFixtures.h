// Vehicle files for the tests: a 1.5 t car of four wheels (front steered,
// rear driven) for each model, with the parts a test varies as options.
#pragma once

#include <cstdio>
#include <string>

namespace vehicletest {

// Assembles vehicle XML as plain strings, from a spec whose defaults make a working car. num
// formats the values, the wheel functions emit one WHEEL or the whole list, and raycastCarXml and
// simCarXml wrap the parts in the VEHICLE and VEHICLESIM roots. Wheels come out front pair first
// and +x before -x, so tests can rely on 0 and 1 being the front wheels and 2 and 3 the rear.
// Nothing is checked or escaped, which lets a test put in incomplete or odd fragments.
struct sCarSpec {
    float mass = 1500.0f;
    int wheelPairs = 2;     // pairs of wheels from the front back, 1.3 apart
    bool oddWheel = false;  // one more wheel at the back, in the middle
    bool engine = true;
    float restLength = 0.4f;
    float radius = 0.35f;
    float travel = 0.03f;  // file value: x 1000 hundredths
    float stiffness = 25.0f;
    // A complete element, so an empty string leaves FRICTION out of the file altogether.
    std::string friction = R"(<FRICTION side="1.5" forward="1.5" rolling="0.01" air="0.2" brakeforce="4"/>)";
    // Nested inside ENGINE, so it has no effect when engine is false.
    std::string gearbox =
        R"(<GEARBOX diffratio="3.5" revratio="-3"><RATIO value="0"/><RATIO value="3.0"/><RATIO value="2.0"/>)"
        R"(<RATIO value="1.5"/><RATIO value="1.1"/><RATIO value="0.9"/></GEARBOX>)";
    std::string engineAttributes = R"(idleRpm="1000" maxRpm="7000" friction="1" mass="0.2")";
};

// %g keeps at most six significant digits and drops trailing zeros: 0.35f is written as 0.35, not
// as the longer value it has as a double. That output fits easily in 32 characters.
inline std::string num(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// The extra text goes in unchanged as the last children of the WHEEL. The mount height of -0.1 is
// fixed, and tests that work out ray ends count on it.
inline std::string wheelXml(float x, float z, bool steered, float driveRatio, const sCarSpec& s,
                            const std::string& extra = "") {
    return "<WHEEL><CONNECTIONPOINT x=\"" + num(x) + "\" y=\"-0.1\" z=\"" + num(z) + "\"/>" +
           "<SUSPENSION_RESTLENGTH value=\"" + num(s.restLength) + "\"/><SUSPENSIONTRAVEL value=\"" + num(s.travel) +
           "\"/><STIFFNESS value=\"" + num(s.stiffness) + "\"/><DAMPINGCOMPRESSION value=\"1.5\"/>" +
           "<DAMPINGRELAXATION value=\"3\"/><STEERED value=\"" + (steered ? "1" : "0") + "\"/><DRIVERATIO value=\"" +
           num(driveRatio) + "\"/><RADIUS value=\"" + num(s.radius) + "\"/>" + extra + "</WHEEL>";
}

inline std::string wheelsXml(const sCarSpec& s, const std::string& extra = "") {
    std::string out = "<WHEELS>";
    for (int p = 0; p < s.wheelPairs; ++p) {
        // Spreads the pairs evenly from 1.3 to -1.3: two pairs sit at 1.3 and -1.3, three at 1.3,
        // 0 and -1.3. A single pair divides by 1 instead of 0 and stays at 1.3.
        const float z =
            1.3f - 2.6f * static_cast<float>(p) / static_cast<float>(s.wheelPairs > 1 ? s.wheelPairs - 1 : 1);
        const bool front = p == 0;
        out += wheelXml(0.8f, z, front, front ? 0.0f : 1.0f, s, extra);
        out += wheelXml(-0.8f, z, front, front ? 0.0f : 1.0f, s, extra);
    }
    // Half a unit behind the rear pair, driven and not steered.
    if (s.oddWheel) out += wheelXml(0.0f, -1.8f, false, 1.0f, s, extra);
    return out + "</WHEELS>";
}

inline std::string chassisXml(const sCarSpec& s) {
    return "<CHASSIS><SHAPE type=\"box\" mass=\"" + num(s.mass) +
           "\"><SIZE x=\"1.8\" y=\"0.5\" z=\"4\"/></SHAPE></CHASSIS>";
}

// The raycast vehicle (and, without its engine, the simple vehicle).
inline std::string raycastCarXml(const sCarSpec& s = sCarSpec()) {
    std::string engine;
    if (s.engine) {
        engine = "<ENGINE " + s.engineAttributes +
                 "><TORQUETABLE><ELEM rpm=\"1000\" torque=\"250\"/><ELEM rpm=\"3000\" torque=\"350\"/>"
                 "<ELEM rpm=\"5000\" torque=\"330\"/><ELEM rpm=\"7000\" torque=\"200\"/></TORQUETABLE>" +
                 s.gearbox + "</ENGINE>";
    }
    return "<VEHICLE>" + chassisXml(s) + wheelsXml(s) + s.friction + engine + "</VEHICLE>";
}

struct sSimSpec {
    float mass = 1000.0f;
    int wheelPairs = 2;
    bool oddWheel = false;
    bool fourWheelDrive = false;
    float driveRatio = 1.0f;  // of the driven wheels
    // Goes just before the closing DIFFERENTIAL tag, so drivetrain must contain that tag when this
    // is set; otherwise the insert throws.
    std::string centre;       // a CENTER differential element, when wanted
    std::string engineAttributes = R"(idlerpm="900" inertia="0.2")";
    std::string gearbox = R"(<GEARBOX gears="5" reverseratio="-3.2" rearendratio="3.5"><RATIO id="1" value="3.2"/>)"
                          R"(<RATIO id="2" value="2.1"/><RATIO id="3" value="1.5"/><RATIO id="4" value="1.15"/>)"
                          R"(<RATIO id="5" value="0.9"/></GEARBOX>)";
    std::string drivetrain = R"(<DRIVETRAIN clutchforce="8000"><DIFFERENTIAL>)"
                             R"(<FRONT type="OPEN" torquemin="-2000" torquemax="2000"/>)"
                             R"(<REAR type="OPEN" torquemin="-2000" torquemax="2000"/></DIFFERENTIAL></DRIVETRAIN>)";
    // May hold several SHAPE elements in a row, each with its own mass.
    std::string shapes = R"(<SHAPE type="box" mass="1000"><SIZE x="1.8" y="0.5" z="4"/></SHAPE>)";
    std::string torqueTable = R"(<TORQUETABLE><ENTRY rpm="0" torque="150"/><ENTRY rpm="1000" torque="200"/>)"
                              R"(<ENTRY rpm="3000" torque="280"/><ENTRY rpm="5000" torque="300"/>)"
                              R"(<ENTRY rpm="6500" torque="260"/><ENTRY rpm="7200" torque="200"/></TORQUETABLE>)";
    std::string engineExtra;  // more ENGINE children, such as BRAKETORQUE
    std::string wheelExtra;   // more WHEEL children, such as PACEJKA
    float restLength = 0.4f;
    float radius = 0.35f;
};

// Travel, stiffness and damping are fixed text here, not options. The travel test finds the
// SUSPENSIONTRAVEL element by its exact spelling, so a change here has to be made there too.
inline std::string simWheelXml(float x, float z, bool steered, float driveRatio, const sSimSpec& s) {
    return "<WHEEL><CONNECTIONPOINT x=\"" + num(x) + "\" y=\"-0.1\" z=\"" + num(z) + "\"/>" +
           "<SUSPENSION_RESTLENGTH value=\"" + num(s.restLength) + "\"/><SUSPENSIONTRAVEL value=\"0.03\"/>" +
           "<STIFFNESS value=\"25\"/><DAMPINGCOMPRESSION value=\"1.5\"/><DAMPINGRELAXATION value=\"3\"/>" +
           "<STEERED value=\"" + (steered ? "1" : "0") + "\"/><DRIVERATIO value=\"" + num(driveRatio) + "\"/>" +
           "<RADIUS value=\"" + num(s.radius) + "\"/><BRAKEFORCE value=\"1500\"/>" + s.wheelExtra + "</WHEEL>";
}

// The simulated vehicle: rear wheels driven (all four with fourWheelDrive).
inline std::string simCarXml(const sSimSpec& s = sSimSpec()) {
    std::string wheels = "<WHEELS>";
    for (int p = 0; p < s.wheelPairs; ++p) {
        const float z =
            1.3f - 2.6f * static_cast<float>(p) / static_cast<float>(s.wheelPairs > 1 ? s.wheelPairs - 1 : 1);
        const bool front = p == 0;
        // A front wheel gets 0 unless all four are driven; the others get driveRatio, so a
        // driveRatio of 0 leaves both pairs undriven.
        const float drive = front && !s.fourWheelDrive ? 0.0f : s.driveRatio;
        wheels += simWheelXml(0.8f, z, front, drive, s);
        wheels += simWheelXml(-0.8f, z, front, drive, s);
    }
    // The odd wheel has drive ratio 1 whatever driveRatio says.
    if (s.oddWheel) wheels += simWheelXml(0.0f, -1.8f, false, 1.0f, s);
    wheels += "</WHEELS>";
    std::string drivetrain = s.drivetrain;
    // Works on a copy, so the caller's spec can be used again with another centre.
    if (!s.centre.empty()) drivetrain.insert(drivetrain.find("</DIFFERENTIAL>"), s.centre);
    return "<VEHICLESIM><CHASSIS airdrag=\"1\">" + s.shapes + "</CHASSIS>" + wheels + "<ENGINE " + s.engineAttributes +
           ">" + s.gearbox + s.torqueTable + s.engineExtra + drivetrain + "</ENGINE></VEHICLESIM>";
}

}  // namespace vehicletest
